import { BrowserRouter, HashRouter } from 'react-router-dom';
import { routesInFragment } from '../platform/capabilities';
import { SessionProvider } from '../session/SessionProvider';
import { DesktopIntegration } from '../shell/DesktopIntegration';
import { ToastNotifier } from '../ui/toast';
import { UpdatePanel } from '../update/UpdatePanel';
import { AppRoutes } from './routes';

export function App() {
  // Inside the host the route lives in the fragment; in a browser, in the path.
  const Router = routesInFragment() ? HashRouter : BrowserRouter;
  return (
    <Router>
      <SessionProvider always={<UpdatePanel />}>
        <ToastNotifier>
          <DesktopIntegration />
          <AppRoutes />
        </ToastNotifier>
      </SessionProvider>
    </Router>
  );
}
