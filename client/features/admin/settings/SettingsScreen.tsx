import { Suspense, useEffect, useMemo, useState } from 'react';
import { Navigate, useNavigate, useParams } from 'react-router';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { ConfirmDialog } from '../../../ui/ConfirmDialog';
import { PageHeader, PageLayout } from '../../../ui/PageLayout';
import { PermissionState } from '../../../ui/states';
import { registerAdminSlices } from '../store';
import { categoryOf, resolveSection, searchSettings, sectionById, SEARCHABLE_SETTINGS, SETTINGS_CATEGORIES, SETTINGS_SECTIONS, type SearchableSetting } from './catalogue';
import { SettingsFrameContext, type SettingsFrame } from './frameContext';
import { SettingsNavigation } from './SettingsNavigation';
import { SectionContent } from './sections';
import './settings.css';

registerAdminSlices();

type Target = { path: string; focus?: string };

export function SettingsScreen() {
  const { section: param } = useParams();
  const resolved = resolveSection(param);
  const permissions = usePermissions();
  if (!permissions.can('settings.view')) return <PermissionState permission="settings.view" />;
  if (param !== resolved) return <Navigate to={`/app/settings/${resolved}`} replace />;
  return <SettingsFrameView sectionId={resolved} can={permissions.can} />;
}

function useOpenLoads() {
  useEffect(() => {
    const s = useAppStore.getState();
    void s.loadOrganizationSettings();
    s.loadUserPreferences().catch(() => undefined);
  }, []);
}

function SettingsFrameView({ sectionId, can }: { sectionId: string; can: (key: string) => boolean }) {
  useOpenLoads();
  const navigate = useNavigate();
  const section = sectionById(sectionId);
  const [query, setQuery] = useState('');
  const [focused, setFocused] = useState<SearchableSetting | undefined>();
  const [pressedCategory, setPressedCategory] = useState<{ forSection: string; id: string } | undefined>();
  const [dirty, setDirty] = useState(false);
  const [pending, setPending] = useState<Target | undefined>();

  const permitted = useMemo(() => SETTINGS_SECTIONS.filter((s) => can(s.permission)), [can]);
  const categories = SETTINGS_CATEGORIES.filter((c) => c.sections.some((id) => permitted.some((s) => s.id === id)));
  const category = pressedCategory?.forSection === sectionId ? pressedCategory.id : categoryOf(sectionId);
  const matches = searchSettings(query, permitted);

  const go = (target: Target) => {
    setQuery('');
    setFocused(target.focus ? SEARCHABLE_SETTINGS.find((s) => s.id === target.focus) : undefined);
    setDirty(false);
    setPending(undefined);
    void navigate(target.path);
  };
  const request = (target: Target) => (dirty ? setPending(target) : go(target));
  const frame: SettingsFrame = useMemo(() => ({ navigate: (to: string) => request({ path: to }), reportDirty: setDirty }), [dirty]); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <PageLayout variant="settings">
      <PageHeader title="Settings" description={`Manage ${section.label.toLowerCase()} without losing sight of the workspace.`} />
      <div className="settings-frame">
        <SettingsNavigation
          categories={categories}
          category={category}
          onCategory={(id) => setPressedCategory({ forSection: sectionId, id })}
          permitted={permitted}
          current={sectionId}
          query={query}
          onQuery={setQuery}
          matches={matches}
          onSection={(id) => request({ path: sectionById(id).path })}
          onSetting={(s) => request({ path: sectionById(s.section).path, focus: s.id })}
        />
        <div className="settings-content">
          {focused && focused.section === sectionId ? (
            <p className="settings-focus-banner" role="status">
              Focused setting: {focused.label}. {focused.detail}
            </p>
          ) : null}
          <SettingsFrameContext.Provider value={frame}>
            {can(section.permission) ? (
              <Suspense fallback={<div className="screen-loading" aria-busy="true" />}>
                <SectionContent id={sectionId} />
              </Suspense>
            ) : (
              <PermissionState permission={section.permission} />
            )}
          </SettingsFrameContext.Provider>
        </div>
      </div>
      <ConfirmDialog
        open={pending !== undefined}
        title="Unsaved changes"
        description="You have unsaved changes. What would you like to do?"
        cancelLabel="Stay on this page"
        confirmLabel="Discard changes"
        destructive
        onCancel={() => setPending(undefined)}
        onConfirm={() => pending && go(pending)}
      />
    </PageLayout>
  );
}

export function SettingsIndexRedirect() {
  return <Navigate to="/app/settings/overview" replace />;
}
