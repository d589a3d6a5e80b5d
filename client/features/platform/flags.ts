import { api, type Transport } from '../../core/api/transport';
import { asList, asRecord, count, flag, optionalText, text } from './wire';

export type FlagClassification = 'normal' | 'operational';
export type FlagTargetType = 'workspace' | 'user' | 'platform_role';

export type FlagTarget = { id: string; targetType: FlagTargetType; targetId: string; targetLabel: string; enabled: boolean };

export type FeatureFlag = {
  id: string;
  key: string;
  name: string;
  description: string;
  classification: FlagClassification;
  enabled: boolean;
  rolloutPercentage: number;
  targetCount: number;
  status: 'active' | 'archived';
  createdByName?: string;
  updatedByName?: string;
  updatedAt?: string;
  targets: FlagTarget[];
};

export type NewFlag = {
  key: string;
  name: string;
  description: string;
  classification: FlagClassification;
  enabled: boolean;
  rollout_percentage?: number;
  reason: string;
};

export type FlagChange = { enabled: boolean } | { rollout_percentage: number } | { status: 'active' | 'archived' };

export function mapFlagTarget(value: unknown): FlagTarget {
  const w = asRecord(value);
  const type = text(w.target_type);
  return {
    id: text(w.id),
    targetType: type === 'user' || type === 'platform_role' ? type : 'workspace',
    targetId: text(w.target_id),
    targetLabel: text(w.target_label) || text(w.target_id),
    enabled: flag(w.enabled),
  };
}

export function mapFeatureFlag(value: unknown): FeatureFlag {
  const w = asRecord(value);
  return {
    id: text(w.id),
    key: text(w.key),
    name: text(w.name) || text(w.key),
    description: text(w.description),
    classification: w.classification === 'operational' ? 'operational' : 'normal',
    enabled: flag(w.enabled),
    rolloutPercentage: count(w.rollout_percentage),
    targetCount: count(w.target_count),
    status: w.status === 'archived' ? 'archived' : 'active',
    createdByName: optionalText(w.created_by_name),
    updatedByName: optionalText(w.updated_by_name),
    updatedAt: optionalText(w.updated_at),
    targets: asList(w.targets).map(mapFlagTarget),
  };
}

const BASE = '/api/v1/platform-admin/feature-flags';
const enc = encodeURIComponent;

export function createFlagService(transport: Transport = api) {
  return {
    listFeatureFlags: async () => asList(asRecord(await transport.get<unknown>(BASE)).items).map(mapFeatureFlag),
    getFeatureFlag: async (id: string) => mapFeatureFlag(await transport.get<unknown>(`${BASE}/${enc(id)}`)),
    /** Answers the new flag: the freeze adds its target to it straight away. */
    createFeatureFlag: async (body: NewFlag) => mapFeatureFlag(await transport.post<unknown>(BASE, body)),
    updateFeatureFlag: async (id: string, change: FlagChange, reason: string) => {
      await transport.patch(`${BASE}/${enc(id)}`, { ...change, reason });
    },
    addFeatureFlagTarget: async (id: string, target: { target_type: FlagTargetType; target_id: string; enabled: boolean }, reason: string) => {
      await transport.post(`${BASE}/${enc(id)}/targets`, { ...target, reason });
    },
    removeFeatureFlagTarget: async (id: string, targetId: string, reason: string) => {
      await transport.delete(`${BASE}/${enc(id)}/targets/${enc(targetId)}`, { reason });
    },
    evaluateFeatureFlag: async (id: string, context: { organizationId: string; userId: string }) => {
      const body: Record<string, string> = {};
      if (context.organizationId) body.organization_id = context.organizationId;
      if (context.userId) body.user_id = context.userId;
      const w = asRecord(await transport.post<unknown>(`${BASE}/${enc(id)}/evaluate`, body));
      return { enabled: flag(w.enabled), reason: text(w.reason) };
    },
  };
}

export type FlagService = ReturnType<typeof createFlagService>;
export const flagService: FlagService = createFlagService();

export const FLAG_KEY_HINT = 'Lowercase letters, digits, and underscores only, starting with a letter.';

export function validFlagKey(key: string): boolean {
  return /^[a-z][a-z0-9_]{1,99}$/.test(key);
}

export function globalSwitchImpact(f: Pick<FeatureFlag, 'enabled' | 'rolloutPercentage' | 'targetCount'>, enable: boolean): string[] {
  if (enable && !f.enabled) {
    return [
      `Currently: ${f.rolloutPercentage}% rollout, ${f.targetCount} explicit override(s).`,
      'After: every eligible subject not covered by an explicit override will resolve enabled.',
    ];
  }
  if (!enable && f.enabled) {
    return ['Currently: enabled globally for every subject not covered by an override.', `After: only the ${f.rolloutPercentage}% rollout and explicit overrides remain enabled.`];
  }
  return [];
}

export function rolloutImpact(from: number, to: number): string[] {
  if (from === 0 && to === 100) return ['Expanding from 0% to 100% rollout affects nearly every subject without an explicit override.'];
  if (from === 100 && to === 0) return ['Reducing from 100% to 0% rollout affects nearly every subject without an explicit override.'];
  return [];
}

/** The operational freeze capabilities of a workspace, each governed by the flag of its key. */
export const FREEZE_CAPABILITIES = [
  { key: 'new_automation_runs', label: 'Automation execution', description: 'Automation rule execution for this workspace.' },
  { key: 'outbound_broadcasts', label: 'Broadcast dispatch', description: 'WhatsApp template broadcast delivery for this workspace.' },
  { key: 'workspace_outbound_messages', label: 'Outbound messages', description: 'Outbound WhatsApp, Instagram, and Facebook Page sends for this workspace.' },
] as const;

export type FreezeCapability = (typeof FREEZE_CAPABILITIES)[number];
