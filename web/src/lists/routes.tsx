import { GoalsPage, ProjectsPage } from './OutcomePages';
import { NextPage } from './NextPage';
import { ReferencesPage } from './ReferencesPage';
import { SomedayPage } from './SomedayPage';
import { WaitingPage } from './WaitingPage';

export const listRoutes = [
  { path: '/next', element: <NextPage /> },
  { path: '/waiting', element: <WaitingPage /> },
  { path: '/someday', element: <SomedayPage /> },
  { path: '/projects', element: <ProjectsPage /> },
  { path: '/goals', element: <GoalsPage /> },
  { path: '/references', element: <ReferencesPage /> },
];
