import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ApplyChangeDialog } from './ApplyChangeDialog';
import { GuardedActionDialogs } from './GuardedActionDialogs';
import { IdentityCheckDialog } from './IdentityCheckDialog';
import { PlatformRoleDialog } from './PlatformRoleDialog';
import { useGuardedAction, type GuardedAction } from '../useGuardedAction';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const action = { title: 'Suspend workspace', description: 'Suspend Acme.', confirmLabel: 'Apply change', destructive: true, impact: ['Blocks sign-in.'] };

describe('ApplyChangeDialog', () => {
  it.each([
    ['nine characters', '123456789', false, '9/500 · minimum 10 characters'],
    ['ten characters', '1234567890', true, '10/500 · minimum 10 characters'],
    ['nine plus a leading space', ' 123456789', false, '9/500 · minimum 10 characters'],
    ['ten after trimming', '   1234567890   ', true, '10/500 · minimum 10 characters'],
    ['spaces only', '            ', false, '0/500 · minimum 10 characters'],
  ])('%s', (_name, reason, enabled, counter) => {
    render(<ApplyChangeDialog action={action} busy={false} onCancel={() => undefined} onConfirm={() => undefined} />);
    fireEvent.change(screen.getByLabelText('Reason for this action'), { target: { value: reason } });
    expect(screen.getByText(counter)).toBeInTheDocument();
    const confirm = screen.getByRole('button', { name: 'Apply change' });
    expect(confirm).toHaveClass('btn-danger');
    if (enabled) expect(confirm).toBeEnabled();
    else expect(confirm).toBeDisabled();
  });

  it('confirms with the trimmed reason, shows the impact, and locks itself while busy', () => {
    const onConfirm = vi.fn();
    const { rerender } = render(<ApplyChangeDialog action={action} busy={false} onCancel={() => undefined} onConfirm={onConfirm} />);
    expect(screen.getByRole('listitem')).toHaveTextContent('Blocks sign-in.');
    const field = screen.getByLabelText('Reason for this action');
    expect(field).toHaveAttribute('maxlength', '500');
    fireEvent.change(field, { target: { value: '  Fraud report from the bank  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Apply change' }));
    expect(onConfirm).toHaveBeenCalledWith('Fraud report from the bank');
    rerender(<ApplyChangeDialog action={action} busy onCancel={() => undefined} onConfirm={onConfirm} />);
    expect(screen.getByRole('button', { name: 'Applying...' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    expect(field).toHaveValue('  Fraud report from the bank  ');
  });

  it('starts a new action with an empty reason', () => {
    const { rerender } = render(<ApplyChangeDialog action={action} busy={false} onCancel={() => undefined} onConfirm={() => undefined} />);
    fireEvent.change(screen.getByLabelText('Reason for this action'), { target: { value: 'Reason for the first one' } });
    rerender(<ApplyChangeDialog action={{ ...action, title: 'Set workspace read-only' }} busy={false} onCancel={() => undefined} onConfirm={() => undefined} />);
    expect(screen.getByLabelText('Reason for this action')).toHaveValue('');
  });
});

describe('IdentityCheckDialog', () => {
  function open(verify: (p: string, c: string) => Promise<string>, onToken = vi.fn(async () => undefined)) {
    render(<IdentityCheckDialog open title="Confirm your identity" description="Re-verify." onCancel={() => undefined} onToken={onToken} verify={verify} />);
    return onToken;
  }

  it('needs both fields, trims the code and hands the token on', async () => {
    const verify = vi.fn(async () => 'step-up-1');
    const onToken = open(verify);
    const submit = screen.getByRole('button', { name: 'Verify and continue' });
    expect(submit).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Your password'), { target: { value: 'secret pass' } });
    expect(submit).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Authentication code'), { target: { value: ' 123456 ' } });
    expect(screen.getByLabelText('Authentication code')).toHaveAttribute('maxlength', '32');
    fireEvent.click(submit);
    await waitFor(() => expect(onToken).toHaveBeenCalledWith('step-up-1'));
    expect(verify).toHaveBeenCalledWith('secret pass', '123456');
  });

  it('stays open with the fixed message when the check fails', async () => {
    const onToken = open(async () => Promise.reject(new Error('API error 403: nope')));
    fireEvent.change(screen.getByLabelText('Your password'), { target: { value: 'wrong' } });
    fireEvent.change(screen.getByLabelText('Authentication code'), { target: { value: '000000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Verify and continue' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Incorrect password or authentication code.');
    expect(onToken).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Verify and continue' })).toBeEnabled();
  });
});

function Harness({ action, onDone }: { action: GuardedAction; onDone: () => void }) {
  const state = useGuardedAction(onDone, { success: 'Platform control updated and audited.', failure: 'The action failed.' });
  const [verify] = useState(() => async () => 'token-1');
  return (
    <>
      <button type="button" onClick={() => state.open(action)}>
        Start
      </button>
      <GuardedActionDialogs state={state} verify={verify} />
    </>
  );
}

async function passIdentity() {
  fireEvent.change(await screen.findByLabelText('Your password'), { target: { value: 'pw' } });
  fireEvent.change(screen.getByLabelText('Authentication code'), { target: { value: '123456' } });
  fireEvent.click(screen.getByRole('button', { name: 'Verify and continue' }));
}

describe('identity-checked actions', () => {
  const base = { title: 'Reset two-factor authentication', description: 'Destroy enrolment.', confirmLabel: 'Reset MFA', identity: { title: 'Confirm your identity', description: 'Re-verify.' } };

  it('run with the reason and the token, toast and reload', async () => {
    const run = vi.fn(async () => 3);
    const onDone = vi.fn();
    render(<Harness action={{ ...base, run, success: (n) => `${String(n)} session(s) revoked.` }} onDone={onDone} />);
    fireEvent.click(screen.getByRole('button', { name: 'Start' }));
    fireEvent.change(screen.getByLabelText('Reason for this action'), { target: { value: ' Lost phone reported ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reset MFA' }));
    expect(screen.queryByLabelText('Reason for this action')).toBeNull();
    await passIdentity();
    await waitFor(() => expect(onDone).toHaveBeenCalled());
    expect(run).toHaveBeenCalledWith('Lost phone reported', 'token-1');
    expect(toasts.success).toHaveBeenCalledWith('3 session(s) revoked.');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('return to an empty reason after a failure or a cancelled check', async () => {
    const run = vi.fn(async () => Promise.reject(new Error('The identity check was already used. Verify again.')));
    render(<Harness action={{ ...base, run }} onDone={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: 'Start' }));
    fireEvent.change(screen.getByLabelText('Reason for this action'), { target: { value: 'Lost phone reported' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reset MFA' }));
    await passIdentity();
    expect(await screen.findByLabelText('Reason for this action')).toHaveValue('');
    expect(toasts.error).toHaveBeenCalledWith('The identity check was already used. Verify again.');

    fireEvent.change(screen.getByLabelText('Reason for this action'), { target: { value: 'Lost phone reported' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reset MFA' }));
    act(() => {
      fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    });
    expect(await screen.findByLabelText('Reason for this action')).toHaveValue('');
  });
});

describe('PlatformRoleDialog', () => {
  const roles = [
    { roleType: 'platform_owner', name: 'Platform owner', description: 'Full control.' },
    { roleType: 'support_agent', name: 'Support agent', description: 'Observes workspaces.' },
  ];

  it.each([
    ['no platform access', 'No platform access', null],
    ['a role', 'Support agent', 'support_agent'],
  ])('saves %s', (_name, option, sent) => {
    const onSave = vi.fn();
    render(<PlatformRoleDialog open userName="Baraka" currentRole="platform_owner" roles={roles} busy={false} onCancel={() => undefined} onSave={onSave} />);
    const select = screen.getByLabelText('Platform role');
    expect(select).toHaveValue('platform_owner');
    expect(screen.getByText('Full control.')).toBeInTheDocument();
    fireEvent.change(select, { target: { value: roles.find((r) => r.name === option)?.roleType ?? '' } });
    const save = screen.getByRole('button', { name: 'Save role' });
    fireEvent.change(screen.getByLabelText('Reason for this change'), { target: { value: 'short' } });
    expect(screen.getByText('5/500 - minimum 10 characters')).toBeInTheDocument();
    expect(save).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Reason for this change'), { target: { value: ' Moved to the support team ' } });
    fireEvent.click(save);
    expect(onSave).toHaveBeenCalledWith(sent, 'Moved to the support team');
  });
});
