import { PageHeader, PageLayout } from '../../ui/PageLayout';

/** Stands in for a screen whose own work has not landed yet. */
export function ScreenPlaceholder({ name }: { name: string }) {
  return (
    <PageLayout>
      <PageHeader title={name} />
    </PageLayout>
  );
}
