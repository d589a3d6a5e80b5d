import './ops.css';
import { IncidentsSection } from './IncidentsSection';
import { JobsSection } from './JobsSection';
import { PlatformAnalyticsSection } from './PlatformAnalyticsSection';
import { PlatformAuditSection } from './PlatformAuditSection';
import { SubscriptionsSection } from './SubscriptionsSection';
import { SystemHealthSection } from './SystemHealthSection';

/** The operations sections of the console, by section name. */
export const opsSections: Readonly<Record<string, () => React.JSX.Element>> = {
  subscriptions: SubscriptionsSection,
  jobs: JobsSection,
  incidents: IncidentsSection,
  system: SystemHealthSection,
  'platform-analytics': PlatformAnalyticsSection,
  audit: PlatformAuditSection,
};
