// The one route table: every area's pages and the navigation that leads to them.
// An area that gains pages exports them (e.g. `todayRoutes` from today/routes.tsx) and
// is listed below; the tree, the bottom bar and the overview layout read NAVIGATION.
import type { ReactNode } from 'react';
import { Navigate, Outlet, Route, Routes, useLocation } from 'react-router-dom';
import { calendarRoutes } from '../calendar/routes';
import { CaptureBar } from '../capture/CaptureBar';
import { connectRoutes } from '../connect/routes';
import { inboxRoutes } from '../inbox/routes';
import { getCounts } from '../items/api';
import { ItemPage } from '../items/page/ItemPage';
import { listRoutes } from '../lists/routes';
import { peopleRoutes } from '../people/routes';
import { reviewRoutes } from '../reviews/routes';
import { ListCommandBar, ListCommandProvider } from '../search/ListCommands';
import { SearchPalette } from '../search/SearchPalette';
import { useSession } from '../session/SessionContext';
import { SignOutButton } from '../session/SignOutButton';
import { EXPORT_PATHS } from '../settings/api';
import { settingsRoutes } from '../settings/routes';
import { AppShell } from '../shell/AppShell';
import type { Navigation } from '../shell/navigation';
import { NotFoundPage } from '../shell/NotFoundPage';
import { todayRoutes } from '../today/routes';
import { ExportLink } from '../ui/ExportButton';

export interface PageRoute {
  path: string;
  element: ReactNode;
}

// Pages that stand outside the app shell (the assistant connection pages).
export const CONNECT_ROUTES: PageRoute[] = [...connectRoutes];
// Pages inside the app shell; a path without a page shows the not-found line.
export const SHELL_ROUTES: PageRoute[] = [
  ...todayRoutes,
  ...listRoutes,
  ...inboxRoutes,
  ...peopleRoutes,
  ...calendarRoutes,
  { path: '/i/:id', element: <ItemPage /> },
  ...reviewRoutes,
  ...settingsRoutes,
];

function TreeExport({ format }: { format: keyof typeof EXPORT_PATHS }) {
  const { account } = useSession();
  return (
    <ExportLink path={EXPORT_PATHS[format]} accountId={account.id} className="nav-link nav-button" label={format} />
  );
}

const loadCounts = () => getCounts();

export const NAVIGATION: Navigation = {
  groups: [
    [
      { path: '/', label: 'hoje', barLabel: 'Hoje' },
      { path: '/inbox', label: 'inbox', barLabel: 'Inbox' },
      { path: '/calendar', label: 'agenda' },
    ],
    [
      { path: '/next', label: 'next', count: 'next', barLabel: 'Next' },
      { path: '/waiting', label: 'waiting', count: 'waiting', barLabel: 'Waiting' },
      { path: '/someday', label: 'someday', count: 'someday' },
    ],
    [
      { path: '/projects', label: 'projetos' },
      { path: '/goals', label: 'goals' },
    ],
    [
      { path: '/people', label: 'pessoas' },
      { path: '/reviews', label: 'revisões' },
      { path: '/references', label: 'referências' },
    ],
  ],
  sections: [
    {
      heading: 'config/',
      entries: [
        { path: '/settings/user', label: 'user', translated: false },
        { key: 'logout', render: () => <SignOutButton className="nav-link nav-button" /> },
      ],
    },
    {
      heading: 'exportar/',
      translateHeading: true,
      entries: (['markdown', 'json'] as const).map((format) => ({
        key: format,
        render: () => <TreeExport format={format} />,
      })),
    },
  ],
  loadCounts,
};

function ShellLayout() {
  const { pathname } = useLocation();
  return (
    <ListCommandProvider path={pathname}>
      <AppShell
        navigation={NAVIGATION}
        bottomTools={
          <>
            <ListCommandBar />
            <CaptureBar />
          </>
        }
        overlay={<SearchPalette />}
      >
        <Outlet />
      </AppShell>
    </ListCommandProvider>
  );
}

export function AppRoutes() {
  return (
    <Routes>
      {CONNECT_ROUTES.map((route) => (
        <Route key={route.path} path={route.path} element={route.element} />
      ))}
      <Route element={<ShellLayout />}>
        {SHELL_ROUTES.map((route) =>
          route.path === '/' ? (
            <Route key="index" index element={route.element} />
          ) : (
            <Route key={route.path} path={route.path} element={route.element} />
          ),
        )}
        <Route path="/staff/*" element={<Navigate to="/" replace />} />
        <Route path="*" element={<NotFoundPage />} />
      </Route>
    </Routes>
  );
}
