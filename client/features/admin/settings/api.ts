import { api, type Transport } from '../../../core/api/transport';
import { settingsBody, type SettingsInput } from './model';

export function createOrganizationService(transport: Transport = api) {
  return {
    getSettings: () => transport.get<unknown>('/api/v1/organization/settings'),
    updateSettings: (input: SettingsInput) => transport.patch<unknown>('/api/v1/organization/settings', settingsBody(input)),
    getOrganization: () => transport.get<unknown>('/api/v1/organization'),
  };
}

export type OrganizationService = ReturnType<typeof createOrganizationService>;
export const organizationService: OrganizationService = createOrganizationService();
