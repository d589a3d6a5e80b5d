import { useCallback, useEffect, useRef, useState } from 'react';
import { whatsappService as defaultService, type WhatsAppService } from '../api';
import type { FlowKeyPair, ProviderTemplate, WhatsAppConnection, WhatsAppFlow } from '../model';
import { LOAD_FAILED, SAVE_FAILED, replaceById, visibleConnections } from './panelRules';

export type WhatsAppForm = { displayName: string; environment: 'test' | 'production'; wabaId: string; phoneNumberId: string; phoneNumber: string };

export const NEW_WHATSAPP_FORM: WhatsAppForm = { displayName: '', environment: 'test', wabaId: '', phoneNumberId: '', phoneNumber: '' };

export function whatsappFormOf(c: WhatsAppConnection): WhatsAppForm {
  return {
    displayName: c.displayName,
    environment: c.environment === 'production' ? 'production' : 'test',
    wabaId: c.wabaId ?? '',
    phoneNumberId: c.phoneNumberId ?? '',
    phoneNumber: c.phoneNumber ?? '',
  };
}

export const WA_MESSAGES = {
  verify: 'Verification failed. Check the WABA ID and access token.',
  subscribe: 'Webhook subscription failed. Check the WABA ID and access token.',
  sync: 'Template sync failed. Check the connection and provider transport.',
  keypair: 'Keypair generation failed. Check that credential encryption is configured.',
  createFlow: 'Flow creation failed. Check the Flow name and try again.',
  publish: 'Flow publish failed. A keypair must be generated and uploaded to Meta first.',
  deprecate: 'Flow deprecation failed.',
} as const;

type FlowState = { flows: WhatsAppFlow[]; keypair?: FlowKeyPair };

export function useWhatsAppPanel(service: WhatsAppService = defaultService) {
  const [connections, setConnections] = useState<WhatsAppConnection[]>([]);
  const [selectedId, setSelectedId] = useState<string | undefined>();
  const [isNew, setIsNew] = useState(false);
  const [form, setForm] = useState<WhatsAppForm>(NEW_WHATSAPP_FORM);
  const [token, setToken] = useState('');
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [actionId, setActionId] = useState<string | undefined>();
  const [loadError, setLoadError] = useState<string | undefined>();
  const [actionError, setActionError] = useState<string | undefined>();
  const [templates, setTemplates] = useState<Record<string, ProviderTemplate[]>>({});
  const [flowState, setFlowState] = useState<Record<string, FlowState>>({});
  const latest = useRef({ isNew, selectedId });
  useEffect(() => {
    latest.current = { isNew, selectedId };
  }, [isNew, selectedId]);
  // A connection created by a save whose later steps failed: a retry completes it instead of
  // creating another one that the lists would never show.
  const unfinished = useRef<string | undefined>(undefined);
  const flowsRequested = useRef(new Set<string>());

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
      setForm(chosen ? whatsappFormOf(chosen) : NEW_WHATSAPP_FORM);
    } catch {
      setLoadError(LOAD_FAILED);
    } finally {
      setLoading(false);
    }
  }, [service]);

  useEffect(() => {
    let live = true;
    for (const c of connections) {
      if (c.status !== 'active' || flowsRequested.current.has(c.id)) continue;
      flowsRequested.current.add(c.id);
      void Promise.all([service.listFlows(c.id), service.getFlowKeyPair(c.id)])
        .then(([flows, keypair]) => {
          if (live) setFlowState((s) => ({ ...s, [c.id]: keypair ? { flows, keypair } : { flows } }));
        })
        .catch(() => undefined);
    }
    return () => {
      live = false;
    };
  }, [connections, service]);

  const select = (id: string) => {
    const c = connections.find((x) => x.id === id);
    if (!c) return;
    setIsNew(false);
    setSelectedId(id);
    setForm(whatsappFormOf(c));
  };

  const startNew = () => {
    setIsNew(true);
    setSelectedId(undefined);
    setForm(NEW_WHATSAPP_FORM);
    setToken('');
    setActionError(undefined);
  };

  const discard = () => {
    const c = connections.find((x) => x.id === selectedId);
    setForm(c ? whatsappFormOf(c) : NEW_WHATSAPP_FORM);
    setToken('');
  };

  const put = (c: WhatsAppConnection, isCreated: boolean) => {
    setConnections((list) => (isCreated && !list.some((x) => x.id === c.id) ? [c, ...list] : replaceById(list, c)));
  };

  const save = async () => {
    setSaving(true);
    setActionError(undefined);
    const f = { displayName: form.displayName.trim(), wabaId: form.wabaId.trim(), phoneNumberId: form.phoneNumberId.trim(), phoneNumber: form.phoneNumber.trim() };
    const ids = { waba_id: f.wabaId, phone_number_id: f.phoneNumberId, phone_number: f.phoneNumber };
    try {
      let id = selectedId ?? unfinished.current;
      let saved: WhatsAppConnection;
      if (id) {
        saved = await service.updateConnection(id, { display_name: f.displayName, ...ids });
      } else {
        const created = await service.createConnection({ display_name: f.displayName, environment: form.environment });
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
      setForm(whatsappFormOf(saved));
      put(saved, created);
    } catch {
      setActionError(SAVE_FAILED);
    } finally {
      setSaving(false);
    }
  };

  const runAction = async (id: string, call: () => Promise<WhatsAppConnection>, failure: string) => {
    setActionId(id);
    setActionError(undefined);
    try {
      const c = await call();
      put(c, false);
      if (c.id === latest.current.selectedId) setForm(whatsappFormOf(c));
      // The server keeps a provider refusal on the record; it is a failure all the same.
      if (c.status === 'error') setActionError(failure);
    } catch {
      setActionError(failure);
    } finally {
      setActionId(undefined);
    }
  };

  const verify = (id: string) => runAction(id, () => service.verifyConnection(id), WA_MESSAGES.verify);
  const subscribe = (id: string) => runAction(id, () => service.subscribeConnection(id), WA_MESSAGES.subscribe);

  const syncTemplates = async (id: string) => {
    setActionId(id);
    setActionError(undefined);
    try {
      await service.syncTemplates(id);
      const list = await service.listTemplates(id, true);
      setTemplates((t) => ({ ...t, [id]: list }));
    } catch {
      setActionError(WA_MESSAGES.sync);
    } finally {
      setActionId(undefined);
    }
  };

  const flowCall = async (id: string, call: () => Promise<void>, failure: string) => {
    setActionId(id);
    setActionError(undefined);
    try {
      await call();
    } catch {
      setActionError(failure);
    } finally {
      setActionId(undefined);
    }
  };

  const patchFlows = (id: string, change: (s: FlowState) => FlowState) => setFlowState((all) => ({ ...all, [id]: change(all[id] ?? { flows: [] }) }));

  const generateKeyPair = (id: string) =>
    flowCall(
      id,
      async () => {
        const keypair = await service.generateFlowKeyPair(id);
        patchFlows(id, (s) => ({ ...s, keypair }));
      },
      WA_MESSAGES.keypair,
    );

  const createFlow = (id: string, name: string) =>
    flowCall(
      id,
      async () => {
        const flow = await service.createFlow(id, { name: name.trim() });
        patchFlows(id, (s) => ({ ...s, flows: [...s.flows, flow] }));
      },
      WA_MESSAGES.createFlow,
    );

  const changeFlow = (id: string, flowId: string, action: 'publish' | 'deprecate') =>
    flowCall(
      id,
      async () => {
        const flow = action === 'publish' ? await service.publishFlow(id, flowId) : await service.deprecateFlow(id, flowId);
        patchFlows(id, (s) => ({ ...s, flows: replaceById(s.flows, flow) }));
        if (action === 'publish' && flow.status !== 'published') throw new Error(flow.lastErrorSummary ?? 'not published');
      },
      WA_MESSAGES[action],
    );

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
    templates,
    flowState,
    load,
    select,
    startNew,
    discard,
    save,
    verify,
    subscribe,
    syncTemplates,
    generateKeyPair,
    createFlow,
    changeFlow,
  };
}

export type WhatsAppPanelModel = ReturnType<typeof useWhatsAppPanel>;
