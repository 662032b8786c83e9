import { useLocale } from '../i18n/LocaleContext';
import { EmptyLine } from '../ui/EmptyLine';

export function NotFoundPage() {
  const { t } = useLocale();
  return <EmptyLine line={t('Esta página não existe.')} />;
}
