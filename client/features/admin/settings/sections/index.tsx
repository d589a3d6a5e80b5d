import { createElement, type ComponentType } from 'react';
import { settingsSectionScreen } from '../../../../ui/settingsSections';
import { UnavailableNote } from '../../../../ui/settings';
import { BillingSection } from '../../billing/BillingSection';
import { AutomationsAiSection, DataSection, OverviewSection, SystemSection, TeamSection } from './InfoSections';
import { BusinessHoursSection, LocalizationSection, ProfileSection } from './OrganizationSections';
import { AppearanceSection, NotificationsSection } from './PersonalSections';
import { SecuritySection } from './SecuritySection';
import { CommerceSection, CustomersSection, InboxSection, TasksTicketsSection } from './WorkflowSections';

const SECTIONS: Readonly<Record<string, ComponentType>> = {
  overview: OverviewSection,
  profile: ProfileSection,
  localization: LocalizationSection,
  'business-hours': BusinessHoursSection,
  customers: CustomersSection,
  inbox: InboxSection,
  commerce: CommerceSection,
  'tasks-tickets': TasksTicketsSection,
  notifications: NotificationsSection,
  appearance: AppearanceSection,
  team: TeamSection,
  'automations-ai': AutomationsAiSection,
  billing: BillingSection,
  security: SecuritySection,
  data: DataSection,
  system: SystemSection,
};

function IntegrationsUnavailable() {
  return (
    <section className="settings-section" aria-label="Integrations">
      <h3>Integrations</h3>
      <UnavailableNote>Channel integration settings are not available in this build.</UnavailableNote>
    </section>
  );
}

function sectionScreen(id: string): ComponentType {
  if (id === 'integrations') return settingsSectionScreen('integrations') ?? IntegrationsUnavailable;
  return SECTIONS[id] ?? OverviewSection;
}

/** The integrations content comes from the feature that contributes it, when one does. */
export function SectionContent({ id }: { id: string }) {
  return createElement(sectionScreen(id));
}
