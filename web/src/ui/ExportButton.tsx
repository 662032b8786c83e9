import { useState, type MouseEvent } from 'react';
import { downloadExport, exportUrl } from '../api/download';
import { useLocale } from '../i18n/LocaleContext';
import { savesThroughHost } from '../platform/capabilities';
import { useNotify } from './toast';

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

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

  if (!savesThroughHost()) {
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
      notify(errorText(error), 'error');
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

/**
 * The navigation tree's export entry. In a browser it stays a link to the export itself
 * (copy, open in a new tab), but a plain click reads the file in the page: a failure
 * becomes an error toast instead of a tab showing the service's raw JSON error.
 */
export function ExportLink({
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
  const notify = useNotify();
  const [busy, setBusy] = useState(false);

  if (savesThroughHost()) {
    return <ExportButton path={path} accountId={accountId} className={className} label={label} />;
  }

  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    // Modified clicks keep their browser meaning (new tab, new window, save link).
    if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    downloadExport(path, accountId)
      .catch((error: unknown) => notify(errorText(error), 'error'))
      .finally(() => setBusy(false));
  };

  return (
    <a
      className={className}
      href={path}
      target="_blank"
      rel="noopener noreferrer"
      aria-busy={busy || undefined}
      onClick={onClick}
    >
      {label}
    </a>
  );
}
