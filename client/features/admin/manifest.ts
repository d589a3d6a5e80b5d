import { lazy } from 'react';
import { Settings, UserCog } from 'lucide-react';
import type { FeatureManifest } from '../../ui/manifest';
import { auditEventSearch, roleSearch } from './search';
import { registerAdminSlices } from './store';

const screen = <K extends string>(load: () => Promise<Record<K, React.ComponentType>>, name: K) => lazy(() => load().then((m) => ({ default: m[name] })));

// The audit log has no sidebar entry of its own: it is reached from Settings, whose entry counts it as active.
export const adminManifest: FeatureManifest = {
  id: 'admin',
  routes: [
    { path: 'audit', screen: screen(() => import('./audit/AuditLogScreen'), 'AuditLogScreen') },
    { path: 'audit/:eventId', screen: screen(() => import('./audit/AuditEventScreen'), 'AuditEventScreen') },
    { path: 'settings', screen: screen(() => import('./settings/SettingsScreen'), 'SettingsIndexRedirect') },
    { path: 'settings/:section', screen: screen(() => import('./settings/SettingsScreen'), 'SettingsScreen') },
    { path: 'team', screen: screen(() => import('./team/TeamScreen'), 'TeamScreen') },
    { path: 'team/invitations', screen: screen(() => import('./team/InvitationsScreen'), 'InvitationsScreen') },
    { path: 'team/:memberId', screen: screen(() => import('./team/MemberScreen'), 'MemberScreen') },
    { path: 'roles', screen: screen(() => import('./roles/RolesScreen'), 'RolesScreen') },
    { path: 'roles/:roleId', screen: screen(() => import('./roles/RoleScreen'), 'RoleScreen') },
  ],
  navigation: [
    { id: 'team', label: 'Team', route: '/app/team', icon: UserCog, group: 'Administration', permission: 'team.view', aliases: ['/app/roles'], position: 130 },
    { id: 'settings', label: 'Settings', route: '/app/settings', icon: Settings, group: 'Administration', shortcut: 'Ctrl+,', permission: 'settings.view', aliases: ['/app/audit'], position: 150 },
  ],
  registerSlice: registerAdminSlices,
  resetFields: [
    'auditEvents', 'visibleAuditEvents', 'auditState', 'selectedAuditEventId',
    'members', 'visibleMembers', 'selectedMemberId', 'teamFilters', 'teamState', 'invitations', 'selectedRoleId', 'roleState',
    'organizationSettings', 'settingsState', 'userPreferences',
  ],
  search: [roleSearch, auditEventSearch],
};
