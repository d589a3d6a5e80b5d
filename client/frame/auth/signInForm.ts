import { isEmailLike } from './emailFormat';

export type SignInValues = { email: string; password: string; organizationSlug: string; rememberMe: boolean };
export type SignInErrors = Partial<Record<'email' | 'password' | 'organizationSlug', string>>;

export function validateSignIn(values: SignInValues): SignInErrors {
  const errors: SignInErrors = {};
  const email = values.email.trim();
  if (!email) errors.email = 'Email address is required.';
  else if (!isEmailLike(email)) errors.email = 'Enter a valid email address.';
  if (!values.password) errors.password = 'Password is required.';
  if (!values.organizationSlug.trim()) errors.organizationSlug = 'Workspace URL is required.';
  return errors;
}
