import { InboxPage } from './InboxPage';

export const inboxRoutes = [{ path: '/inbox', element: <InboxPage /> }];
