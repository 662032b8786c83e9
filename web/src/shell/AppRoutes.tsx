import type { ReactNode } from 'react';
import { Navigate, Outlet, Route, Routes } from 'react-router-dom';
import { AppShell } from './AppShell';
import { NotFoundPage } from './NotFoundPage';

// Pages register here as their areas land; a path without a page shows the not-found line.
export interface PageRoute {
  path: string;
  element: ReactNode;
}

export const CONNECT_ROUTES: PageRoute[] = [];
export const SHELL_ROUTES: PageRoute[] = [];

function ShellLayout() {
  return (
    <AppShell>
      <Outlet />
    </AppShell>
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
