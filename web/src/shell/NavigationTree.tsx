import { useCallback } from 'react';
import { Link, useLocation } from 'react-router-dom';
import { EXPORT_PATHS, getCounts, type Counts } from '../api/endpoints';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { isDesktop } from '../platform/adapter';
import { ExportButton } from '../platform/ExportButton';
import { useSession } from '../session/SessionContext';
import { isCurrentEntry, NAV_GROUPS, searchShortcutLabel } from './navigation';
import { SignOutButton } from './SignOutButton';

function Branch({ last }: { last: boolean }) {
  return (
    <span className="nav-branch" aria-hidden="true">
      {last ? '└──' : '├──'}
    </span>
  );
}

export function NavigationTree({ onNavigate }: { onNavigate?: () => void }) {
  const { t } = useLocale();
  const { pathname } = useLocation();
  const { account } = useSession();
  // Read again on every path change as well as on data-changed.
  const loadCounts = useCallback(() => getCounts(), []);
  const counts = useResource<Counts>(loadCounts, [pathname]);

  return (
    <nav className="nav-tree" aria-label={t('Áreas')}>
      <p className="nav-heading">~/orvane</p>
      {NAV_GROUPS.map((group, index) => (
        <ul className="nav-group" key={index}>
          {group.map((entry, position) => {
            const current = isCurrentEntry(entry.path, pathname);
            const count = entry.count && counts.data ? counts.data[entry.count] : undefined;
            return (
              <li key={entry.path}>
                <Branch last={position === group.length - 1} />
                <Link
                  to={entry.path}
                  className={`nav-link${current ? ' active' : ''}`}
                  aria-current={current ? 'page' : undefined}
                  onClick={onNavigate}
                >
                  <span className="nav-label">{entry.translated ? t(entry.label) : entry.label}</span>
                  {typeof count === 'number' && <span className="nav-count">{count}</span>}
                </Link>
              </li>
            );
          })}
        </ul>
      ))}
      <p className="nav-heading">config/</p>
      <ul className="nav-group">
        <li>
          <Branch last={false} />
          <Link
            to="/settings/user"
            className={`nav-link${isCurrentEntry('/settings/user', pathname) ? ' active' : ''}`}
            aria-current={isCurrentEntry('/settings/user', pathname) ? 'page' : undefined}
            onClick={onNavigate}
          >
            user
          </Link>
        </li>
        <li>
          <Branch last />
          <SignOutButton className="nav-link nav-button" />
        </li>
      </ul>
      <p className="nav-heading">{t('exportar/')}</p>
      <ul className="nav-group">
        {(['markdown', 'json'] as const).map((format, position) => (
          <li key={format}>
            <Branch last={position === 1} />
            {isDesktop() ? (
              <ExportButton
                path={EXPORT_PATHS[format]}
                accountId={account.id}
                className="nav-link nav-button"
                label={format}
              />
            ) : (
              <a className="nav-link" href={EXPORT_PATHS[format]} target="_blank" rel="noopener noreferrer">
                {format}
              </a>
            )}
          </li>
        ))}
      </ul>
      <p className="nav-hint">
        {t('c capturar ·')} {searchShortcutLabel()} {t('buscar')}
      </p>
    </nav>
  );
}
