import { ReviewPage } from './ReviewPage';
import { ReviewsPage } from './ReviewsPage';

export const reviewRoutes = [
  { path: '/reviews', element: <ReviewsPage /> },
  { path: '/reviews/:id', element: <ReviewPage /> },
];
