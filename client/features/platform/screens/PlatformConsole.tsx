import { Navigate, Route, Routes, useParams } from 'react-router';
import type { ConsoleScreenProps } from '../../../ui/manifest';
import { opsSections } from '../ops/sections';
import { ConsoleFrame } from './ConsoleFrame';
import { AiControlPlaneSection } from './AiControlPlaneSection';
import { BroadcastSafetySection } from './BroadcastSafetySection';
import { ChannelsSection } from './ChannelsSection';
import { DataAdministrationSection } from './DataAdministrationSection';
import { FeatureFlagsSection } from './FeatureFlagsSection';
import { OverviewSection } from './OverviewSection';
import { SecuritySection } from './SecuritySection';
import { UsersSection } from './UsersSection';
import { WorkspaceDiagnosticsPage } from './WorkspaceDiagnosticsPage';
import { WorkspacesSection } from './WorkspacesSection';
import '../platform.css';

export const CONSOLE_SECTIONS: readonly string[] = [
  'overview',
  'workspaces',
  'users',
  'system',
  'audit',
  'subscriptions',
  'jobs',
  'security',
  'feature-flags',
  'channels',
  'broadcast-safety',
  'ai-control-plane',
  'platform-analytics',
  'incidents',
  'data-administration',
];

const built: Readonly<Record<string, () => React.JSX.Element>> = {
  overview: OverviewSection,
  workspaces: WorkspacesSection,
  users: UsersSection,
  security: SecuritySection,
  'data-administration': DataAdministrationSection,
  'feature-flags': FeatureFlagsSection,
  channels: ChannelsSection,
  'broadcast-safety': BroadcastSafetySection,
  'ai-control-plane': AiControlPlaneSection,
  ...opsSections,
};

function SectionRouter() {
  const { section = '' } = useParams();
  if (!CONSOLE_SECTIONS.includes(section)) return <Navigate to="/platform-admin/overview" replace />;
  const Section = built[section];
  if (!Section) {
    return (
      <div className="platform-section">
        <p className="platform-hint">This section is not available in this version of the console.</p>
      </div>
    );
  }
  // A new section starts from its first page with no search or filters.
  return <Section key={section} />;
}

/** The console under /platform-admin; the shell has already checked for a superuser. */
export default function PlatformConsole({ navigation }: ConsoleScreenProps) {
  return (
    <Routes>
      <Route element={<ConsoleFrame navigation={navigation} />}>
        <Route index element={<Navigate to="/platform-admin/overview" replace />} />
        <Route path="workspaces/:workspaceId" element={<WorkspaceDiagnosticsPage />} />
        <Route path=":section" element={<SectionRouter />} />
        <Route path="*" element={<Navigate to="/platform-admin/overview" replace />} />
      </Route>
    </Routes>
  );
}
