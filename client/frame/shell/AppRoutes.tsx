import type { ReactNode } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { useAppStore } from '../../core/store/appStore';
import { RegistrationWizard } from '../auth/RegistrationWizard';
import { WelcomeScreen } from '../auth/WelcomeScreen';
import { ThemeController } from '../theme/ThemeController';
import { NotFoundPage } from './NotFoundPage';
import { appScreens as s } from './screens';
import { WorkspaceFrame } from './WorkspaceFrame';

const HOME = '/app/dashboard';

function SignedOutOnly({ children }: { children: ReactNode }) {
  const signedIn = useAppStore((state) => state.session !== undefined);
  return signedIn ? <Navigate to={HOME} replace /> : <>{children}</>;
}

function PlatformConsoleGate() {
  const session = useAppStore((state) => state.session);
  if (!session) return <Navigate to="/login" replace />;
  if (!session.user.isSuperuser) return <Navigate to={HOME} replace />;
  return <ThemeController className="frame">{s.platformConsole}</ThemeController>;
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
      <Route path="/app" element={<WorkspaceFrame />}>
        <Route index element={<Navigate to={HOME} replace />} />
        <Route path="dashboard" element={s.dashboard} />
        <Route path="inbox" element={s.inbox} />
        <Route path="inbox/:conversationId" element={s.inbox} />
        <Route path="customers" element={s.customers} />
        <Route path="customers/:customerId" element={s.customerDetail} />
        <Route path="tasks" element={s.tasks} />
        <Route path="orders" element={s.orders} />
        <Route path="orders/:orderId" element={s.orderDetail} />
        <Route path="products" element={s.products} />
        <Route path="products/:productId" element={s.productDetail} />
        <Route path="catalogues" element={s.catalogues} />
        <Route path="catalogues/:catalogueId" element={s.catalogueDetail} />
        <Route path="broadcasts" element={s.broadcasts} />
        <Route path="broadcasts/new" element={s.broadcastComposer} />
        <Route path="broadcasts/:broadcastId" element={s.broadcastDetail} />
        <Route path="tickets" element={s.tickets} />
        <Route path="tickets/:ticketId" element={s.ticketDetail} />
        <Route path="automations" element={s.automations} />
        <Route path="automations/:automationId" element={s.automations} />
        <Route path="copilot" element={s.copilot} />
        <Route path="analytics" element={s.analytics} />
        <Route path="templates" element={s.templates} />
        <Route path="segments" element={s.segments} />
        <Route path="team" element={s.team} />
        <Route path="team/:memberId" element={s.memberDetail} />
        <Route path="roles" element={s.roles} />
        <Route path="roles/:roleId" element={s.roleDetail} />
        <Route path="settings" element={<Navigate to="/app/settings/overview" replace />} />
        <Route path="settings/:section" element={s.settings} />
        <Route path="audit" element={s.audit} />
        <Route path="audit/:eventId" element={s.auditEvent} />
        <Route path="*" element={<NotFoundPage />} />
      </Route>
      <Route path="/platform-admin" element={<PlatformConsoleGate />}>
        <Route index element={<Navigate to="/platform-admin/overview" replace />} />
        <Route path="workspaces/:workspaceId" element={null} />
        <Route path=":section" element={null} />
      </Route>
      <Route path="*" element={<Fallback />} />
    </Routes>
  );
}
