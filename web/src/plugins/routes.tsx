import { lazy, Suspense } from 'react';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';

const SettingsUserPage = lazy(() => import('./SettingsUserPage'));

export const pluginRoutes = [
  {
    path: '/settings/user',
    element: (
      <Suspense fallback={<LoadingSkeleton rows={3} />}>
        <SettingsUserPage />
      </Suspense>
    ),
  },
];
