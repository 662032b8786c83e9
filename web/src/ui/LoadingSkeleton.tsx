import { useLocale } from '../i18n/LocaleContext';

export function LoadingSkeleton({ rows = 5, detail = false }: { rows?: number; detail?: boolean }) {
  const { t } = useLocale();
  return (
    <div className="skeleton" role="status" aria-busy="true" aria-label={t('Carregando')}>
      {detail ? (
        <>
          <div className="skeleton-bar skeleton-title" />
          <div className="skeleton-bar skeleton-short" />
          <div className="skeleton-grid">
            {[0, 1, 2, 3].map((index) => (
              <div key={index} className="skeleton-block" />
            ))}
          </div>
          {[0, 1, 2].map((index) => (
            <div key={index} className="skeleton-bar skeleton-long" />
          ))}
        </>
      ) : (
        Array.from({ length: rows }, (_, index) => <div key={index} className="skeleton-row" />)
      )}
    </div>
  );
}
