import * as Dialog from '@radix-ui/react-dialog';
import { useNavigate } from 'react-router';
import { useAppStore } from '../../core/store/appStore';
import { AppConfig } from '../config/appConfig';
import { LightScope } from '../theme/LightScope';
import { MfaCodeStep } from './MfaCodeStep';
import { MfaEnrollStep } from './MfaEnrollStep';
import { SignInForm, initialSignInValues } from './SignInForm';
import { useState } from 'react';

const BADGES = ['WA', 'IG', 'FB', 'AI', 'CRM', 'KES'];

function headingFor(challenge: { enrollmentRequired: boolean } | undefined) {
  if (!challenge) return { title: 'Sign in to your workspace', subtitle: 'Enter your credentials to continue.' };
  if (challenge.enrollmentRequired) return { title: 'Secure your account', subtitle: 'One more step before you can continue.' };
  return { title: 'Verify your identity', subtitle: 'Two-factor authentication is required for this account.' };
}

function BrandPanel() {
  const { brand } = AppConfig;
  return (
    <div className="signin-brand" aria-hidden="true">
      <div className="signin-brand-top">
        <img src="/mark.svg" alt="" width={40} height={40} draggable={false} className="product-mark" style={{ borderRadius: 40 * 0.22 }} />
        <div>
          <div className="signin-brand-line">{brand.loginBrandLine}</div>
          <div className="signin-brand-subline">{brand.loginBrandSubline}</div>
        </div>
      </div>
      <div className="signin-hero">
        <p className="signin-hero-title">
          {brand.loginHeroIntro} <strong>{brand.loginHeroProduct}</strong>
        </p>
        <p className="signin-hero-subtitle">{brand.loginHeroSubtitle}</p>
      </div>
      <div className="signin-badges">
        {BADGES.map((code) => (
          <span key={code} className="signin-badge">
            {code}
          </span>
        ))}
      </div>
    </div>
  );
}

/** Open exactly while the path is /login; closing cancels any running sign-in and goes home. */
export function SignInDialog({ open }: { open: boolean }) {
  const navigate = useNavigate();
  const challenge = useAppStore((s) => s.mfaChallenge);
  const cancelAuthentication = useAppStore((s) => s.cancelAuthentication);
  const { title, subtitle } = headingFor(challenge);
  const [values, setValues] = useState(initialSignInValues);
  // Open from the start (the program opens on /login): it is the first screen, shown at
  // once rather than faded in; later openings animate.
  const [instant, setInstant] = useState(open);
  if (!open && instant) setInstant(false);
  const entrance = instant ? { 'data-instant': '' } : {};

  const close = () => {
    setValues(initialSignInValues);
    cancelAuthentication();
    navigate('/');
  };

  return (
    <Dialog.Root open={open} onOpenChange={(next) => (next ? undefined : close())}>
      <Dialog.Portal>
        {/* Portalled out of the welcome screen, so it carries the light set itself. */}
        <LightScope>
          <Dialog.Overlay className="signin-overlay" {...entrance} />
          <Dialog.Content className="signin-dialog" {...entrance} onOpenAutoFocus={(event) => event.preventDefault()}>
            <BrandPanel />
            <div className="signin-body">
              <Dialog.Close className="icon-btn signin-close" aria-label="Close sign in">
                ✕
              </Dialog.Close>
              <Dialog.Title className="signin-title">{title}</Dialog.Title>
              <Dialog.Description className="signin-subtitle">{subtitle}</Dialog.Description>
              {!challenge ? <SignInForm values={values} onValuesChange={setValues} /> : challenge.enrollmentRequired ? <MfaEnrollStep /> : <MfaCodeStep />}
            </div>
          </Dialog.Content>
        </LightScope>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
