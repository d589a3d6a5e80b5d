import { KpiTile, Panel } from '../components/ConsoleBits';
import type { SecurityOverview } from '../model';

const down = (n: number | undefined) => ((n ?? 0) > 0 ? ('down' as const) : undefined);

export function SecurityTiles({ overview: o }: { overview: SecurityOverview | undefined }) {
  return (
    <>
      <div className="platform-kpis">
        <KpiTile label="Administrators" value={o?.administratorsTotal} change={`${o?.activeAdministrators ?? 0} active`} />
        <KpiTile label="Platform owners" value={o?.platformOwnersTotal} />
        <KpiTile label="Legacy admins" value={o?.legacyAdminsTotal} trend={down(o?.legacyAdminsTotal)} change="Predate role assignment" />
        <KpiTile label="Sensitive actions (24h)" value={o?.sensitiveActions24h} />
      </div>
      <Panel
        title="Two-factor authentication and privilege changes"
        description="MFA coverage across platform administrators (V3.3c-2). Mandatory for platform_owner, platform_admin, and security_admin."
      >
        <div className="platform-kpis">
          <KpiTile label="MFA-protected administrators" value={o?.mfaProtectedAdministrators} />
          <KpiTile
            label="Missing mandatory MFA"
            value={o?.administratorsWithoutMandatoryMfa}
            trend={down(o?.administratorsWithoutMandatoryMfa)}
            change="platform_owner / platform_admin / security_admin"
          />
          <KpiTile label="Privilege changes (24h)" value={o?.privilegeChanges24h} />
        </div>
      </Panel>
      <Panel
        title="Login and session activity"
        description="Auth telemetry scoped to platform administrators only (V3.3c-1); it is not a general customer-facing login-monitoring feature."
      >
        <div className="platform-kpis">
          <KpiTile label="Failed logins (24h)" value={o?.failedLogins24h} trend={down(o?.failedLogins24h)} />
          <KpiTile label="Successful logins (24h)" value={o?.successfulLogins24h} />
          <KpiTile label="Active admin sessions" value={o?.activeAdministratorSessions} />
          <KpiTile label="Revoked sessions (24h)" value={o?.revokedAdministratorSessions24h} />
          <KpiTile label="Accounts with repeated failures" value={o?.accountsWithRepeatedFailures} trend={down(o?.accountsWithRepeatedFailures)} change=">= 5 failures / 15 min" />
        </div>
      </Panel>
      <Panel title="Role coverage" description="How many administrators hold each platform role today.">
        <div className="platform-kpis">
          {(o?.roleCoverage ?? []).map((c) => (
            <KpiTile key={c.roleType} label={c.roleName} value={c.userCount} />
          ))}
        </div>
      </Panel>
    </>
  );
}
