import { buildSettings } from '../config/buildSettings';
import { FormField } from '../../ui/FormField';
import type { FieldErrors, RegistrationField, RegistrationForm, RegistrationStepId } from './registration';
import { WizardSummary } from './WizardInfoPanel';

type WizardFieldsProps = {
  step: RegistrationStepId;
  form: RegistrationForm;
  errors: FieldErrors;
  disabled: boolean;
  onChange: (field: RegistrationField, value: string) => void;
  firstFieldRef: React.RefObject<HTMLInputElement | null>;
};

export function WizardFields({ step, form, errors, disabled, onChange, firstFieldRef }: WizardFieldsProps) {
  const input = (field: RegistrationField, props: React.InputHTMLAttributes<HTMLInputElement> = {}, first = false) => (
    <input
      ref={first ? firstFieldRef : undefined}
      className="input"
      value={form[field]}
      disabled={disabled}
      onChange={(e) => onChange(field, e.target.value)}
      {...props}
    />
  );
  switch (step) {
    case 'workspace':
      return (
        <>
          <FormField label="Organization name" error={errors.organizationName}>
            {input('organizationName', { placeholder: 'Your company name', autoComplete: 'organization' }, true)}
          </FormField>
          <FormField
            label="Workspace URL"
            error={errors.organizationSlug}
            hint="letters, numbers, hyphens only"
            prefix={buildSettings.workspaceAddressPrefix}
          >
            {input('organizationSlug', { placeholder: 'your-company', spellCheck: false })}
          </FormField>
        </>
      );
    case 'account':
      return (
        <>
          <div className="field-row">
            <FormField label="First name" error={errors.firstName}>
              {input('firstName', { autoComplete: 'given-name' }, true)}
            </FormField>
            <FormField label="Last name" error={errors.lastName}>
              {input('lastName', { autoComplete: 'family-name' })}
            </FormField>
          </div>
          <FormField label="Work email" error={errors.email}>
            {input('email', { type: 'text', inputMode: 'email', spellCheck: false, placeholder: 'you@yourcompany.com', autoComplete: 'email' })}
          </FormField>
        </>
      );
    case 'password':
      return (
        <>
          <FormField label="Password" error={errors.password} hint="at least 8 characters">
            {input('password', { type: 'password', placeholder: 'Choose a strong password', autoComplete: 'new-password' }, true)}
          </FormField>
          <p className="wizard-field-note">
            Use a mix of letters, numbers, and symbols. Your password is hashed with Argon2, so we never see it.
          </p>
        </>
      );
    case 'confirm':
      return <WizardSummary form={form} />;
  }
}
