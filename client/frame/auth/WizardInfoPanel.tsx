import { Check } from 'lucide-react';
import { buildSettings } from '../config/buildSettings';
import type { RegistrationForm, RegistrationStepId } from './registration';

function Points({ items }: { items: readonly string[] }) {
  return (
    <ul className="wizard-points">
      {items.map((item) => (
        <li key={item}>
          <Check size={14} aria-hidden="true" />
          {item}
        </li>
      ))}
    </ul>
  );
}

const orNA = (value: string) => value.trim() || 'N/A';

function Summary({ form }: { form: RegistrationForm }) {
  const slug = form.organizationSlug.trim();
  const owner = `${form.firstName.trim()} ${form.lastName.trim()}`.trim();
  const rows = [
    ['Workspace', orNA(form.organizationName)],
    ['URL', slug ? `${buildSettings.workspaceAddressPrefix}${slug}` : 'N/A'],
    ['Owner', orNA(owner)],
    ['Email', orNA(form.email)],
  ];
  return (
    <dl className="wizard-summary">
      {rows.map(([label, value]) => (
        <div key={label}>
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

export function WizardInfoPanel({ step, form }: { step: RegistrationStepId; form: RegistrationForm }) {
  switch (step) {
    case 'workspace':
      return (
        <div className="wizard-info">
          <h2>Your workspace is your CRM home</h2>
          <p>
            Every team member, conversation, customer, and order lives under your workspace. Your workspace URL is
            permanent, so choose something that represents your business.
          </p>
          <code className="wizard-url-example">{buildSettings.workspaceAddressPrefix}your-business</code>
          <Points items={['Invite unlimited team members', 'Isolated from other workspaces', 'You control all roles and permissions']} />
        </div>
      );
    case 'account':
      return (
        <div className="wizard-info">
          <h2>You are the workspace owner</h2>
          <p>
            The first account has full owner permissions. You can invite additional agents, managers, and admins once
            your workspace is set up.
          </p>
          <Points
            items={[
              'Shared inbox for all conversations',
              'Orders, products & catalogues',
              'Broadcasts & customer segments',
              'Analytics & team performance',
              'AI Copilot for faster replies',
            ]}
          />
        </div>
      );
    case 'password':
      return (
        <div className="wizard-info">
          <h2>Your workspace security</h2>
          <p>
            Quorvia uses Argon2 password hashing, one of the strongest standards available. Your password is never stored
            in plain text, never logged, and never visible to us.
          </p>
          <Points
            items={[
              'Argon2 hashed, never stored plain',
              'Tokens in memory only, never localStorage',
              'Session cookies are httpOnly + Secure',
              'Role-based access control on every action',
            ]}
          />
          <p className="wizard-note">
            Built to enterprise security standards from day one. See {buildSettings.companyWebAddress} for the full security
            posture.
          </p>
        </div>
      );
    case 'confirm':
      return (
        <div className="wizard-info">
          <h2>Almost there</h2>
          <p>Review your workspace details before we launch it.</p>
          <Summary form={form} />
          <p className="wizard-note">
            Free to start. No credit card required. You can add team members and connect WhatsApp immediately after launch.
          </p>
        </div>
      );
  }
}

export { Summary as WizardSummary };
