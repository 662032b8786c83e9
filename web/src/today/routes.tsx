import { TodayPage } from './TodayPage';

export const todayRoutes = [{ path: '/', element: <TodayPage /> }];
