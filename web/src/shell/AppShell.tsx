import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { Link, useLocation } from 'react-router-dom';
import { useLocale } from '../i18n/LocaleContext';
import {
  bottomBarEntries,
  globalKeyCommand,
  isCurrentEntry,
  isOverviewPath,
  searchShortcutLabel,
  type Navigation,
} from './navigation';
import { NavigationTree } from './NavigationTree';
import { useNarrow } from './useNarrow';

const CLOSE_DELAY_MS = 140;

function fire(name: string) {
  window.dispatchEvent(new CustomEvent(name));
}

export function AppShell({
  navigation,
  bottomTools,
  overlay,
  children,
}: {
  navigation: Navigation;
  /** Tools pinned under the page: the list command bar, then the capture bar. */
  bottomTools?: ReactNode;
  /** Window-wide layers such as the search palette. */
  overlay?: ReactNode;
  children?: ReactNode;
}) {
  const { t } = useLocale();
  const { pathname } = useLocation();
  const narrow = useNarrow();
  const [sheetOpen, setSheetOpen] = useState(false);
  const moreButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    window.scrollTo(0, 0);
    setSheetOpen(false);
  }, [pathname]);

  // However the sheet closes (Escape, backdrop, a link, a path change), the focus
  // goes back to the button that opened it.
  const wasOpen = useRef(false);
  useEffect(() => {
    if (wasOpen.current && !sheetOpen) moreButton.current?.focus({ preventScroll: true });
    wasOpen.current = sheetOpen;
  }, [sheetOpen]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const command = globalKeyCommand(event);
      if (!command) return;
      event.preventDefault();
      fire(command);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const overview = isOverviewPath(pathname, navigation.groups);

  return (
    <div className={`app-shell${narrow ? ' narrow' : ' wide'}`}>
      <a className="skip-link" href="#main">
        {t('Pular para o conteúdo')}
      </a>
      {!narrow && <NavigationLauncher navigation={navigation} pathname={pathname} />}
      {narrow && (
        <header className="top-bar">
          <Link to="/" className="brand">
            <img src="/icon.png" alt="" width={14} height={14} />
            orvane
          </Link>
          <button type="button" className="btn btn-small btn-ghost" onClick={() => fire('orvane:search')}>
            {t('Buscar')} <span className="shortcut">{searchShortcutLabel()}</span>
          </button>
        </header>
      )}
      <main id="main" className={`main-area${overview ? ' overview' : ''}`} tabIndex={-1}>
        {children}
      </main>
      <div className="bottom-tools">{bottomTools}</div>
      {overlay}
      {narrow && (
        <nav className="bottom-nav" aria-label={t('Navegação')}>
          {bottomBarEntries(navigation).map((entry) => {
            const current = isCurrentEntry(entry.path, pathname);
            return (
              <Link
                key={entry.path}
                to={entry.path}
                className="bottom-nav-link"
                aria-current={current ? 'page' : undefined}
              >
                {t(entry.barLabel ?? entry.label)}
              </Link>
            );
          })}
          <button
            ref={moreButton}
            type="button"
            className="bottom-nav-link"
            aria-haspopup="dialog"
            aria-expanded={sheetOpen}
            aria-controls="mobile-areas"
            onClick={() => setSheetOpen(true)}
          >
            {t('Mais')}
          </button>
        </nav>
      )}
      {narrow && sheetOpen && (
        <MoreAreasSheet navigation={navigation} pathname={pathname} onClose={() => setSheetOpen(false)} />
      )}
    </div>
  );
}

// How the tree came to be open: a hover opens it for a glance, a click keeps it.
type LauncherState = 'closed' | 'hover' | 'click';

function NavigationLauncher({ navigation, pathname }: { navigation: Navigation; pathname: string }) {
  const { t } = useLocale();
  const [state, setState] = useState<LauncherState>('closed');
  const closeTimer = useRef<number | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const open = state !== 'closed';

  const cancelClose = () => {
    if (closeTimer.current !== null) window.clearTimeout(closeTimer.current);
    closeTimer.current = null;
  };

  useEffect(() => {
    cancelClose();
    setState('closed');
  }, [pathname]);

  useEffect(() => cancelClose, []);

  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      cancelClose();
      setState('closed');
      button.current?.focus({ preventScroll: true });
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [open]);

  return (
    <div
      className="nav-launcher"
      onPointerEnter={() => {
        cancelClose();
        setState((current) => (current === 'closed' ? 'hover' : current));
      }}
      onPointerLeave={() => {
        cancelClose();
        closeTimer.current = window.setTimeout(() => setState('closed'), CLOSE_DELAY_MS);
      }}
    >
      <button
        ref={button}
        type="button"
        className="nav-launcher-button"
        aria-label={t('Navegação')}
        aria-expanded={open}
        aria-controls="nav-panel"
        // The pointer reaches the button before the click does: a click on a tree the
        // hover just opened keeps it open instead of closing it at once.
        onClick={() => setState((current) => (current === 'click' ? 'closed' : 'click'))}
      >
        <img src="/icon.png" alt="" width={38} height={38} />
      </button>
      {open && (
        <div className="nav-panel" id="nav-panel">
          <NavigationTree navigation={navigation} />
        </div>
      )}
    </div>
  );
}

const FOCUSABLE = 'a[href], button:not([disabled])';

function MoreAreasSheet({
  navigation,
  pathname,
  onClose,
}: {
  navigation: Navigation;
  pathname: string;
  onClose: () => void;
}) {
  const { t } = useLocale();
  const sheet = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const previous = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    const root = sheet.current;
    const current = root?.querySelector<HTMLElement>('a[aria-current="page"]');
    (current ?? root?.querySelector<HTMLElement>('a[href]'))?.focus();
    return () => {
      document.body.style.overflow = previous;
    };
  }, []);

  // Listened on the document: a click on a heading inside the sheet leaves the
  // focus on the body, and Escape and Tab must still work then.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        closeRef.current();
        return;
      }
      if (event.key !== 'Tab' || !sheet.current) return;
      const items = Array.from(sheet.current.querySelectorAll<HTMLElement>(FOCUSABLE));
      if (items.length === 0) return;
      const index = items.indexOf(document.activeElement as HTMLElement);
      const next = event.shiftKey
        ? index <= 0
          ? items.length - 1
          : index - 1
        : index === -1 || index === items.length - 1
          ? 0
          : index + 1;
      event.preventDefault();
      items[next].focus();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, []);

  return (
    <div className="sheet-backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div
        ref={sheet}
        className="sheet"
        role="dialog"
        aria-modal="true"
        aria-label={t('Mais áreas')}
        id="mobile-areas"
        data-path={pathname}
      >
        <NavigationTree navigation={navigation} onNavigate={onClose} />
      </div>
    </div>
  );
}
