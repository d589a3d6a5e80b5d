import { useCallback, useEffect, useRef, useState } from 'react';
import { instagramService as defaultService, type InstagramService } from '../api';
import type { InstagramConnection, InstagramOAuthReturn } from '../model';
import { instagramReturnNotice } from '../oauthReturn';
import { LOAD_FAILED, SAVE_FAILED, replaceById, visibleConnections } from './panelRules';

export type InstagramForm = { displayName: string; environment: 'test' | 'production'; igUserId: string; igUsername: string };

export const NEW_INSTAGRAM_FORM: InstagramForm = { displayName: '', environment: 'production', igUserId: '', igUsername: '' };

export function instagramFormOf(c: InstagramConnection): InstagramForm {
  return {
    displayName: c.displayName,
    environment: c.environment === 'production' ? 'production' : 'test',
    igUserId: c.igUserId ?? '',
    igUsername: c.igUsername ?? '',
  };
}

export const IG_MESSAGES = {
  verify: 'Verification failed. Check the ig_user_id and access token.',
  activate: 'Activation failed. The connection must be verified first.',
  connect: 'Instagram Login could not be started. Check the server OAuth configuration.',
  opened: 'Instagram Login opened in your default browser. Return here after completing it.',
} as const;

export function useInstagramPanel(openUrl: (url: string) => Promise<void>, service: InstagramService = defaultService) {
  const [connections, setConnections] = useState<InstagramConnection[]>([]);
  const [selectedId, setSelectedId] = useState<string | undefined>();
  const [isNew, setIsNew] = useState(false);
  const [form, setForm] = useState<InstagramForm>(NEW_INSTAGRAM_FORM);
  const [token, setToken] = useState('');
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [actionId, setActionId] = useState<string | undefined>();
  const [loadError, setLoadError] = useState<string | undefined>();
  const [actionError, setActionError] = useState<string | undefined>();
  const [oauthBusy, setOauthBusy] = useState(false);
  const [oauthNotice, setOauthNotice] = useState<string | undefined>();
  const latest = useRef({ isNew, selectedId });
  useEffect(() => {
    latest.current = { isNew, selectedId };
  }, [isNew, selectedId]);
  const unfinished = useRef<string | undefined>(undefined);

  const load = useCallback(async () => {
    setLoading(true);
    setLoadError(undefined);
    try {
      const list = visibleConnections(await service.listConnections());
      setConnections(list);
      const { isNew: creating, selectedId: previous } = latest.current;
      if (creating) return;
      const chosen = list.find((c) => c.id === previous) ?? list[0];
      setSelectedId(chosen?.id);
      setForm(chosen ? instagramFormOf(chosen) : NEW_INSTAGRAM_FORM);
    } catch {
      setLoadError(LOAD_FAILED);
    } finally {
      setLoading(false);
    }
  }, [service]);

  const select = (id: string) => {
    const c = connections.find((x) => x.id === id);
    if (!c) return;
    setIsNew(false);
    setSelectedId(id);
    setForm(instagramFormOf(c));
  };

  const startNew = () => {
    setIsNew(true);
    setSelectedId(undefined);
    setForm(NEW_INSTAGRAM_FORM);
    setToken('');
    setActionError(undefined);
  };

  const put = (c: InstagramConnection, isCreated: boolean) => {
    setConnections((list) => (isCreated && !list.some((x) => x.id === c.id) ? [c, ...list] : replaceById(list, c)));
  };

  const save = async () => {
    setSaving(true);
    setActionError(undefined);
    const ids = { ig_user_id: form.igUserId.trim(), ig_username: form.igUsername.trim() };
    try {
      let id = selectedId ?? unfinished.current;
      let saved: InstagramConnection;
      if (id) {
        // The environment stays editable on an existing connection, so it is sent too.
        saved = await service.updateConnection(id, { display_name: form.displayName.trim(), environment: form.environment, ...ids });
      } else {
        const created = await service.createConnection({ display_name: form.displayName.trim(), environment: form.environment });
        id = created.id;
        unfinished.current = id;
        saved = await service.updateConnection(id, ids);
      }
      if (token.trim() !== '') {
        saved = await service.setAccessToken(id, { access_token: token.trim() });
        setToken('');
      }
      unfinished.current = undefined;
      const created = selectedId === undefined;
      setSelectedId(saved.id);
      setIsNew(false);
      setForm(instagramFormOf(saved));
      put(saved, created);
    } catch {
      setActionError(SAVE_FAILED);
    } finally {
      setSaving(false);
    }
  };

  const runAction = async (id: string, call: () => Promise<InstagramConnection>, failure: string) => {
    setActionId(id);
    setActionError(undefined);
    try {
      const c = await call();
      put(c, false);
      if (c.id === latest.current.selectedId) setForm(instagramFormOf(c));
      if (c.status === 'error') setActionError(failure);
    } catch {
      setActionError(failure);
    } finally {
      setActionId(undefined);
    }
  };

  const verify = (id: string) => runAction(id, () => service.verifyConnection(id), IG_MESSAGES.verify);
  const activate = (id: string) => runAction(id, () => service.activateConnection(id), IG_MESSAGES.activate);

  const connect = async () => {
    setActionError(undefined);
    setOauthBusy(true);
    try {
      const { authorizationUrl } = await service.connectInstagram();
      await openUrl(authorizationUrl);
      setOauthNotice(IG_MESSAGES.opened);
    } catch {
      setActionError(IG_MESSAGES.connect);
    } finally {
      setOauthBusy(false);
    }
  };

  /** Shows what the address said about a finished Instagram Login. */
  const acceptReturn = (result: InstagramOAuthReturn) => {
    setOauthNotice(instagramReturnNotice(result));
    if (result.outcome === 'success') void load();
  };

  return {
    connections,
    selectedId,
    isNew,
    form,
    setForm,
    token,
    setToken,
    loading,
    saving,
    actionId,
    loadError,
    actionError,
    oauthBusy,
    oauthNotice,
    load,
    select,
    startNew,
    save,
    verify,
    activate,
    connect,
    acceptReturn,
  };
}

export type InstagramPanelModel = ReturnType<typeof useInstagramPanel>;
