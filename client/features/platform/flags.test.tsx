import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Transport } from '../../core/api/transport';
import { CreateFlagDialog } from './components/CreateFlagDialog';
import { createFlagService, flagService, mapFeatureFlag, rolloutImpact, validFlagKey, type FeatureFlag } from './flags';
import { freezeAction } from './freeze';
import { FeatureFlagsSection } from './screens/FeatureFlagsSection';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const wireFlag = (over: Record<string, unknown>) => ({
  id: 'f1',
  key: 'ai_copilot_v2',
  name: 'AI Copilot V2',
  description: '',
  classification: 'normal',
  enabled: false,
  rollout_percentage: 0,
  target_count: 0,
  status: 'active',
  ...over,
});

beforeEach(() => vi.restoreAllMocks());

describe('flag rules', () => {
  it.each([
    ['1abc', false],
    ['a', false],
    ['ab', true],
    ['ai_copilot_v2', true],
    ['Ab', false],
  ])('key %s valid: %s', (key, ok) => expect(validFlagKey(key)).toBe(ok));

  it.each([
    [0, 100, ['Expanding from 0% to 100% rollout affects nearly every subject without an explicit override.']],
    [100, 0, ['Reducing from 100% to 0% rollout affects nearly every subject without an explicit override.']],
    [0, 50, []],
  ])('rollout %d to %d', (from, to, lines) => expect(rolloutImpact(from, to)).toEqual(lines));
});

describe('flag service', () => {
  it('sends an empty context when both evaluate fields are blank, and the reason with a target removal', async () => {
    const transport = { post: vi.fn(async () => ({ enabled: true, reason: 'global_default' })), delete: vi.fn(async () => undefined) } as unknown as Transport;
    const service = createFlagService(transport);
    expect(await service.evaluateFeatureFlag('f1', { organizationId: '', userId: '' })).toEqual({ enabled: true, reason: 'global_default' });
    expect(transport.post).toHaveBeenCalledWith('/api/v1/platform-admin/feature-flags/f1/evaluate', {});
    await service.removeFeatureFlagTarget('f1', 't/1', 'Pilot finished early');
    expect(transport.delete).toHaveBeenCalledWith('/api/v1/platform-admin/feature-flags/f1/targets/t%2F1', { reason: 'Pilot finished early' });
  });
});

describe('CreateFlagDialog', () => {
  it('shows the key hint and keeps Create disabled until key, name and reason are ready', () => {
    render(<CreateFlagDialog open onClose={() => undefined} onCreated={() => undefined} />);
    const create = screen.getByRole('button', { name: 'Create flag' });
    fireEvent.change(screen.getByLabelText('Key'), { target: { value: ' 9lives ' } });
    expect(screen.getByLabelText('Key')).toHaveValue('9lives');
    expect(screen.getByText('Lowercase letters, digits, and underscores only, starting with a letter.')).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Key'), { target: { value: 'ab' } });
    expect(screen.queryByText(/Lowercase letters/)).not.toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'A B' } });
    fireEvent.change(screen.getByLabelText('Reason for creating this flag'), { target: { value: 'too short' } });
    expect(create).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Reason for creating this flag'), { target: { value: 'Pilot for two shops' } });
    expect(create).toBeEnabled();
  });
});

describe('FeatureFlagsSection', () => {
  it('never offers Enable globally for an archived flag', async () => {
    vi.spyOn(flagService, 'listFeatureFlags').mockResolvedValue([mapFeatureFlag(wireFlag({ status: 'archived' }))]);
    render(
      <MemoryRouter>
        <FeatureFlagsSection />
      </MemoryRouter>,
    );
    const row = (await screen.findByText('AI Copilot V2')).closest('tr') as HTMLElement;
    expect(within(row).getByText('Archived')).toBeInTheDocument();
    fireEvent.pointerDown(within(row).getByRole('button', { name: 'Row actions' }), { button: 0, ctrlKey: false });
    const enable = await screen.findByRole('menuitem', { name: 'Enable globally' });
    expect(enable).toHaveAttribute('data-disabled');
    expect(screen.getByRole('menuitem', { name: 'Restore' })).not.toHaveAttribute('data-disabled');
  });
});

describe('operational freeze', () => {
  it('creates a missing kill-switch and adds the target to the id the create answered', async () => {
    const created: FeatureFlag = mapFeatureFlag(wireFlag({ id: 'new-flag', key: 'outbound_broadcasts', classification: 'operational', enabled: true }));
    const create = vi.spyOn(flagService, 'createFeatureFlag').mockResolvedValue(created);
    const add = vi.spyOn(flagService, 'addFeatureFlagTarget').mockResolvedValue(undefined);
    const capability = { key: 'outbound_broadcasts', label: 'Broadcast dispatch', description: 'WhatsApp template broadcast delivery for this workspace.' } as const;
    const action = freezeAction({ capability }, { id: 'ws-1', name: 'Savanna Goods' });
    expect(action.title).toBe('Freeze broadcast dispatch');
    await action.run?.('Carrier complaint spike', undefined);
    expect(create).toHaveBeenCalledWith({
      key: 'outbound_broadcasts',
      name: 'Broadcast dispatch',
      description: 'Operational kill-switch: WhatsApp template broadcast delivery for this workspace.',
      classification: 'operational',
      enabled: true,
      reason: 'Carrier complaint spike',
    });
    await waitFor(() => expect(add).toHaveBeenCalledWith('new-flag', { target_type: 'workspace', target_id: 'ws-1', enabled: false }, 'Carrier complaint spike'));
  });
});
