import { api, type Transport } from '../../../core/api/transport';
import { preferencesBody, type PreferencesInput } from './model';

export function createPreferencesService(transport: Transport = api) {
  return {
    getPreferences: () => transport.get<unknown>('/api/v1/preferences'),
    updatePreferences: (input: PreferencesInput) => transport.patch<unknown>('/api/v1/preferences', preferencesBody(input)),
  };
}

export type PreferencesService = ReturnType<typeof createPreferencesService>;
export const preferencesService: PreferencesService = createPreferencesService();
