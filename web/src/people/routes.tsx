import { lazy, Suspense } from 'react';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';

// The people pages load when first visited.
const PeoplePage = lazy(() => import('./PeoplePage'));
const PersonPage = lazy(() => import('./PersonPage'));

export const peopleRoutes = [
  {
    path: '/people',
    element: (
      <Suspense fallback={<LoadingSkeleton rows={5} />}>
        <PeoplePage />
      </Suspense>
    ),
  },
  {
    path: '/people/:id',
    element: (
      <Suspense fallback={<LoadingSkeleton detail />}>
        <PersonPage />
      </Suspense>
    ),
  },
];
