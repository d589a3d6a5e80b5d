import { isMissingEndpoint, messageOf } from './failures';
import { useAppStore } from '../../core/store/appStore';
import type { LoadState, SliceCreator } from '../../core/store/types';
import { registerAuditSlice } from './audit/store';
import { preferencesService, type PreferencesService } from './preferences/api';
import { INITIAL_PREFERENCES, readPreferences, type NotificationChannel, type PreferencesInput, type UserPreferences } from './preferences/model';
import { organizationService, type OrganizationService } from './settings/api';
import { INITIAL_SETTINGS, readSettings, type OrganizationSettings, type SettingsInput } from './settings/model';
import { teamService, type TeamService } from './team/api';
import { roleService, type RoleService } from './roles/api';
import { createRoleActions, type RoleActions } from './roles/actions';
import { createMemberActions, type MemberActions } from './team/actions';
import { DEFAULT_TEAM_FILTERS, type Invitation, type TeamFilters, type TeamMember } from './team/model';

export type AdminSlice = MemberActions &
  RoleActions & {
    members: TeamMember[];
    visibleMembers: TeamMember[];
    selectedMemberId: string | undefined;
    teamFilters: TeamFilters;
    teamState: LoadState;
    invitations: Invitation[];
    selectedRoleId: string | undefined;
    roleState: LoadState;
    organizationSettings: OrganizationSettings;
    settingsState: LoadState;
    userPreferences: UserPreferences;
    loadOrganizationSettings(): Promise<void>;
    saveOrganizationSettings(input: SettingsInput): Promise<void>;
    loadUserPreferences(): Promise<void>;
    saveUserPreferences(input: PreferencesInput): Promise<void>;
    updateNotificationPreference(event: string, channel: NotificationChannel, on: boolean): Promise<void>;
  };

declare module '../../core/store/types' {
  interface DomainSlices extends AdminSlice {}
}

export type AdminServices = { team: TeamService; roles: RoleService; organization: OrganizationService; preferences: PreferencesService };

export function createAdminSlice(services: AdminServices): SliceCreator<AdminSlice> {
  return (set, get) => ({
    members: [],
    visibleMembers: [],
    selectedMemberId: undefined,
    teamFilters: { ...DEFAULT_TEAM_FILTERS },
    teamState: 'idle',
    invitations: [],
    selectedRoleId: undefined,
    roleState: 'idle',
    organizationSettings: { ...INITIAL_SETTINGS },
    settingsState: 'idle',
    userPreferences: { ...INITIAL_PREFERENCES },
    ...createMemberActions(services.team, set, get),
    ...createRoleActions(services.roles, set, get),

    async loadOrganizationSettings() {
      set({ settingsState: 'loading' });
      try {
        const wire = await services.organization.getSettings();
        set((s) => ({ organizationSettings: readSettings(wire, s.organizationSettings, s.session?.organization.name), settingsState: 'success' }));
      } catch {
        set({ settingsState: 'error' });
      }
    },
    async saveOrganizationSettings(input) {
      set({ settingsState: 'loading' });
      try {
        const wire = await services.organization.updateSettings(input);
        set((s) => ({ organizationSettings: readSettings(wire, s.organizationSettings, s.session?.organization.name), settingsState: 'success' }));
        get().showToast('success', 'Settings saved');
      } catch (failure) {
        set({ settingsState: 'error' });
        throw new Error(messageOf(failure, 'Failed to save.'));
      }
    },
    async loadUserPreferences() {
      const wire = await services.preferences.getPreferences();
      set((s) => ({ userPreferences: readPreferences(wire, s.userPreferences, s.session?.user.id) }));
    },
    async saveUserPreferences(input) {
      const wire = await services.preferences.updatePreferences(input);
      set((s) => ({ userPreferences: readPreferences(wire, s.userPreferences, s.session?.user.id) }));
      get().showToast('success', 'Preferences saved');
    },
    async updateNotificationPreference(event, channel, on) {
      const before = get().userPreferences;
      const entries = before.notificationPreferences.map((e) => (e.event === event ? { ...e, channels: { ...e.channels, [channel]: on } } : e));
      set({ userPreferences: { ...before, notificationPreferences: entries } });
      try {
        const wire = await services.preferences.updatePreferences({ notificationPreferences: entries.filter((e) => e.event === event) });
        set((s) => ({ userPreferences: readPreferences(wire, s.userPreferences, s.session?.user.id) }));
      } catch (failure) {
        if (isMissingEndpoint(failure)) return;
        set({ userPreferences: before });
        get().showToast('error', 'Preference not saved', messageOf(failure));
      }
    },
  });
}

let registered = false;

/** Adds the administration slices to the program's store once. */
export function registerAdminSlices(): void {
  registerAuditSlice();
  if (registered) return;
  registered = true;
  useAppStore.registerSlice(createAdminSlice({ team: teamService, roles: roleService, organization: organizationService, preferences: preferencesService }));
}
