import { useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { useNotify } from '../shell/toast';
import { isDesktop } from './adapter';
import { downloadExport, exportUrl } from './export';

export function ExportButton({
  path,
  accountId,
  className,
  label,
}: {
  path: string;
  accountId: string;
  className?: string;
  label: string;
}) {
  const { t } = useLocale();
  const notify = useNotify();
  const [busy, setBusy] = useState(false);

  if (!isDesktop()) {
    return (
      <a className={className} href={exportUrl(path, accountId)} download>
        {label}
      </a>
    );
  }

  const run = async () => {
    if (busy) return;
    setBusy(true);
    try {
      const saved = await downloadExport(path, accountId);
      if (saved) notify(t('Salvo em Downloads: {0}', saved));
    } catch (error) {
      notify(error instanceof Error ? error.message : String(error), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <button type="button" className={className} disabled={busy} aria-busy={busy} onClick={run}>
      {busy ? t('Aguarde…') : label}
    </button>
  );
}
