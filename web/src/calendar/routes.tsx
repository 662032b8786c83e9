import { lazy, Suspense } from 'react';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';

// The calendar pages load when first visited.
const CalendarPage = lazy(() => import('./CalendarPage'));
const EventPage = lazy(() => import('./EventPage'));

export const calendarRoutes = [
  {
    path: '/calendar',
    element: (
      <Suspense fallback={<LoadingSkeleton rows={7} />}>
        <CalendarPage />
      </Suspense>
    ),
  },
  {
    path: '/calendar/events/:id',
    element: (
      <Suspense fallback={<LoadingSkeleton rows={3} />}>
        <EventPage />
      </Suspense>
    ),
  },
];
