import { lazy, Suspense } from 'react';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';

// The settings page (with its list of time zones) loads when first visited.
const SettingsPage = lazy(() => import('./SettingsPage'));

export const settingsRoutes = [
  {
    path: '/settings/user',
    element: (
      <Suspense fallback={<LoadingSkeleton rows={6} />}>
        <SettingsPage />
      </Suspense>
    ),
  },
];
