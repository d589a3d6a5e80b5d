import { PageHeader, PageLayout } from '../../../ui/PageLayout';
import { IntegrationsSection } from './IntegrationsSection';

/** The section on a page of its own, until the settings frame shows it. */
export function IntegrationsPage() {
  return (
    <PageLayout variant="settings">
      <PageHeader title="Integrations" description="Customer messaging channels and their provider connections." />
      <IntegrationsSection />
    </PageLayout>
  );
}
