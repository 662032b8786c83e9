import { useLocale } from '../i18n/LocaleContext';

export function NotFoundPage() {
  const { t } = useLocale();
  return <p className="empty-line">{t('Esta página não existe.')}</p>;
}
