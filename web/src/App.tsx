import { BrowserRouter, HashRouter } from 'react-router-dom';
import { DesktopIntegration } from './platform/DesktopIntegration';
import { isDesktop } from './platform/adapter';
import { SessionProvider } from './session/SessionProvider';
import { AppRoutes } from './shell/AppRoutes';
import { ToastNotifier } from './shell/toast';

export function App() {
  // Inside the host the route lives in the fragment; in a browser, in the path.
  const Router = isDesktop() ? HashRouter : BrowserRouter;
  return (
    <Router>
      <SessionProvider>
        <ToastNotifier>
          <DesktopIntegration />
          <AppRoutes />
        </ToastNotifier>
      </SessionProvider>
    </Router>
  );
}
