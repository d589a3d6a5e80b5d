// Values fixed when the interface is built; see client/env.d.ts.
const env = import.meta.env;

function setting(value: string | undefined, fallback: string): string {
  const trimmed = value?.trim();
  return trimmed ? trimmed : fallback;
}

export const buildSettings = {
  /** Shown before every workspace slug; reads as the product's public web address. */
  workspaceAddressPrefix: setting(env.QUORVIA_WORKSPACE_PREFIX, 'quorvia.app/'),
  companyWebAddress: setting(env.QUORVIA_COMPANY_URL, 'kestrelon.com'),
  downloadPage: setting(env.QUORVIA_DOWNLOAD_URL, 'quorvia.app/download'),
} as const;
