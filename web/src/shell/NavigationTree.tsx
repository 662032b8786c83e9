import { Fragment } from 'react';
import { Link, useLocation } from 'react-router-dom';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { isCurrentEntry, isNavAction, searchShortcutLabel, type NavEntry, type Navigation } from './navigation';

function Branch({ last }: { last: boolean }) {
  return (
    <span className="nav-branch" aria-hidden="true">
      {last ? '└──' : '├──'}
    </span>
  );
}

function EntryLink({
  entry,
  pathname,
  count,
  onNavigate,
}: {
  entry: NavEntry;
  pathname: string;
  count?: number;
  onNavigate?: () => void;
}) {
  const { t } = useLocale();
  const current = isCurrentEntry(entry.path, pathname);
  return (
    <Link
      to={entry.path}
      className={`nav-link${current ? ' active' : ''}`}
      aria-current={current ? 'page' : undefined}
      onClick={onNavigate}
    >
      <span className="nav-label">{entry.translated === false ? entry.label : t(entry.label)}</span>
      {typeof count === 'number' && <span className="nav-count">{count}</span>}
    </Link>
  );
}

export function NavigationTree({ navigation, onNavigate }: { navigation: Navigation; onNavigate?: () => void }) {
  const { t } = useLocale();
  const { pathname } = useLocation();
  // Read again on every path change as well as on data-changed.
  const counts = useResource(navigation.loadCounts, [pathname, navigation.loadCounts]);

  return (
    <nav className="nav-tree" aria-label={t('Áreas')}>
      <p className="nav-heading">~/orvane</p>
      {navigation.groups.map((group, index) => (
        <ul className="nav-group" key={index}>
          {group.map((entry, position) => (
            <li key={entry.path}>
              <Branch last={position === group.length - 1} />
              <EntryLink
                entry={entry}
                pathname={pathname}
                count={entry.count ? counts.data?.[entry.count] : undefined}
                onNavigate={onNavigate}
              />
            </li>
          ))}
        </ul>
      ))}
      {navigation.sections.map((section) => (
        <Fragment key={section.heading}>
          <p className="nav-heading">{section.translateHeading ? t(section.heading) : section.heading}</p>
          <ul className="nav-group">
            {section.entries.map((entry, position) => (
              <li key={isNavAction(entry) ? entry.key : entry.path}>
                <Branch last={position === section.entries.length - 1} />
                {isNavAction(entry) ? (
                  entry.render()
                ) : (
                  <EntryLink entry={entry} pathname={pathname} onNavigate={onNavigate} />
                )}
              </li>
            ))}
          </ul>
        </Fragment>
      ))}
      <p className="nav-hint">
        {t('c capturar ·')} {searchShortcutLabel()} {t('buscar')}
      </p>
    </nav>
  );
}
