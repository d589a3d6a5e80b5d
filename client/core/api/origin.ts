/** From package.json, fixed when the interface is built (client/vite.config.ts). */
export const DEFAULT_API_ORIGIN = __QUORVIA_DEFAULT_API_ORIGIN__;

/** Drops every trailing "/" and then one trailing "/api/v1" in any letter case. */
export function normaliseOrigin(origin: string): string {
  let value = origin.replace(/\/+$/, '');
  if (value.toLowerCase().endsWith('/api/v1')) value = value.slice(0, -'/api/v1'.length);
  return value;
}

export function configuredOrigin(): string {
  const setting = import.meta.env.QUORVIA_API_ORIGIN;
  return normaliseOrigin(setting && setting.trim() !== '' ? setting.trim() : DEFAULT_API_ORIGIN);
}
