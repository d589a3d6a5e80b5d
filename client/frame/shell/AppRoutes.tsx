import type { ReactNode } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { useAppStore } from '../../core/store/appStore';
import { JoinScreen } from '../auth/JoinScreen';
import { RegistrationWizard } from '../auth/RegistrationWizard';
import { WelcomeScreen } from '../auth/WelcomeScreen';
import { ThemeController } from '../theme/ThemeController';
import { NotFoundPage } from './NotFoundPage';
import { AppConfig } from '../config/appConfig';
import { featureManifests } from '../features';
import { StackedToaster } from '../notifications/stackedToasts';
import { appScreenRoutes, platformConsoleScreen } from './screens';
import { WorkspaceFrame } from './WorkspaceFrame';
import { useFirstScreen } from './firstScreen';

const HOME = '/app/dashboard';
const screenRoutes = appScreenRoutes(featureManifests);
const consoleScreen = platformConsoleScreen(featureManifests, AppConfig.platformAdmin.navigation);

function SignedOutOnly({ children }: { children: ReactNode }) {
  const signedIn = useAppStore((state) => state.session !== undefined);
  return signedIn ? <Navigate to={HOME} replace /> : <>{children}</>;
}

export function PlatformConsoleGate() {
  const session = useAppStore((state) => state.session);
  useFirstScreen();
  if (!session) return <Navigate to="/login" replace />;
  // A support session observes as a workspace member: the console stays closed until it ends.
  if (!session.user.isSuperuser || session.impersonation) return <Navigate to={HOME} replace />;
  return (
    <ThemeController className="frame">
      {consoleScreen}
      <StackedToaster />
    </ThemeController>
  );
}

function Fallback() {
  const signedIn = useAppStore((state) => state.session !== undefined);
  return <Navigate to={signedIn ? HOME : '/login'} replace />;
}

export function AppRoutes() {
  return (
    <Routes>
      <Route
        element={
          <SignedOutOnly>
            <WelcomeScreen />
          </SignedOutOnly>
        }
      >
        <Route path="/" element={null} />
        <Route path="/login" element={null} />
        <Route path="/notifications" element={null} />
        <Route path="/download" element={null} />
      </Route>
      <Route
        path="/register"
        element={
          <SignedOutOnly>
            <RegistrationWizard />
          </SignedOutOnly>
        }
      />
      {/* An accept link works signed in or out: signed in, the screen offers to sign out first. */}
      <Route path="/join" element={<JoinScreen />} />
      <Route path="/app" element={<WorkspaceFrame />}>
        <Route index element={<Navigate to={HOME} replace />} />
        {screenRoutes.map((r) => (
          <Route key={r.path} path={r.path} element={r.element} />
        ))}
        <Route path="settings" element={<Navigate to="/app/settings/overview" replace />} />
        <Route path="*" element={<NotFoundPage />} />
      </Route>
      <Route path="/platform-admin/*" element={<PlatformConsoleGate />} />
      <Route path="*" element={<Fallback />} />
    </Routes>
  );
}
