import { lazy, Suspense } from 'react';

// The consent pages stand outside the app shell and load only when an assistant sends someone.
const ConsentPage = lazy(() => import('./ConsentPage'));

export const connectRoutes = [
  {
    path: '/connect/chatgpt',
    element: (
      <Suspense fallback={null}>
        <ConsentPage assistant="ChatGPT" />
      </Suspense>
    ),
  },
  {
    path: '/connect/claude',
    element: (
      <Suspense fallback={null}>
        <ConsentPage assistant="Claude" />
      </Suspense>
    ),
  },
];
