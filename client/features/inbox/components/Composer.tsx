import { Paperclip, Sparkles, X } from 'lucide-react';
import { useRef, useState, type KeyboardEvent } from 'react';
import { useAppStore } from '../../../core/store/appStore';
import { presentError } from '../../../ui/errorPresentation';
import { copilotService } from '../api';
import type { Conversation, Flow } from '../model';
import { canSendOn, channelCopy, MAX_MESSAGE_CHARS, mediaTypeOf } from '../rules';

export const ATTACH_TYPES = 'image/png,image/jpeg,image/webp,application/pdf,text/plain,audio/*,video/mp4,video/3gpp';
const MAX_FILE_BYTES = 16 * 1024 * 1024;

type Props = { conversation: Conversation; draftsAvailable: boolean; flows: Flow[] };

export function Composer({ conversation, draftsAvailable, flows }: Props) {
  const sendText = useAppStore((s) => s.sendMockMessage);
  const sendMedia = useAppStore((s) => s.sendMediaMessage);
  const sendFlow = useAppStore((s) => s.sendFlowMessage);
  const [text, setText] = useState('');
  const [mode, setMode] = useState<'reply' | 'note'>('reply');
  const [file, setFile] = useState<File | undefined>();
  const [fileError, setFileError] = useState<string | undefined>();
  const [sending, setSending] = useState(false);
  const [draftId, setDraftId] = useState<string | undefined>();
  const [drafting, setDrafting] = useState(false);
  const [draftError, setDraftError] = useState<string | undefined>();
  const [flowSending, setFlowSending] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const copy = channelCopy(conversation.channel);
  const available = canSendOn(conversation);
  const note = mode === 'note';
  const blank = text.trim() === '' && !file;
  const tooLong = text.length > MAX_MESSAGE_CHARS;
  const flowsBlocked = conversation.channel === 'facebook_page' || conversation.channel === 'instagram_dm';

  const submit = async () => {
    if (blank || sending || tooLong) return;
    if (!note && !available) return;
    setSending(true);
    let sent: boolean;
    if (note) {
      sent = await sendText(conversation.id, text, 'internal_note');
    } else if (file) {
      const caption = text.trim();
      sent = await sendMedia(conversation.id, { file, mediaType: mediaTypeOf(file.type), ...(caption ? { caption } : {}) });
      if (sent) setFile(undefined);
    } else {
      sent = await sendText(conversation.id, text);
    }
    if (sent && !note && draftId !== undefined) {
      void copilotService.resolveDraft(draftId, 'accepted').catch(() => undefined);
      setDraftId(undefined);
    }
    // A reply that did not go out stays in the composer to be sent again.
    if (sent) setText('');
    setSending(false);
  };

  const suggest = async () => {
    setDrafting(true);
    setDraftError(undefined);
    try {
      const draft = await copilotService.generateDraft(conversation.id);
      setText(draft.body);
      setDraftId(draft.id);
      setMode('reply');
    } catch (error) {
      setDraftError(presentError(error).message);
    }
    setDrafting(false);
  };

  // A discarded draft leaves the composer and is marked so on the server (its failure changes nothing here).
  const discardDraft = () => {
    if (draftId !== undefined) void copilotService.resolveDraft(draftId, 'discarded').catch(() => undefined);
    setDraftId(undefined);
    setText('');
  };

  const chooseFile = (chosen: File | undefined) => {
    setFileError(undefined);
    if (chosen && chosen.size > MAX_FILE_BYTES) {
      setFileError('This file is larger than 16 MB and cannot be sent.');
      return;
    }
    setFile(chosen);
  };

  const chooseFlow = async (id: string) => {
    if (!id || flowSending) return;
    setFlowSending(true);
    await sendFlow(conversation.id, id);
    setFlowSending(false);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      void submit();
    }
  };

  const disabled = sending || blank || tooLong || (!note && !available);
  const tooltip = !note && !available ? copy.unavailableTooltip : note ? 'Save internal note (Ctrl+Enter)' : 'Send reply (Ctrl+Enter)';

  return (
    <div className="inbox-composer">
      <div className="inbox-modes" role="group" aria-label="Composer mode">
        <button type="button" className="inbox-filter" aria-pressed={!note} onClick={() => setMode('reply')}>
          Reply
        </button>
        <button type="button" className="inbox-filter" aria-pressed={note} onClick={() => setMode('note')}>
          Internal note
        </button>
      </div>
      {!note && !available ? (
        <p className="inbox-notice">
          {conversation.channel === 'facebook_page' || conversation.channel === 'instagram_dm' ? (
            copy.notice
          ) : (
            <>
              Live WhatsApp sending is disabled. <strong>META_LIVE_MODE=false</strong>: no messages will be sent to real recipients.
            </>
          )}
        </p>
      ) : null}
      {!note && draftId !== undefined ? (
        <div className="inbox-notice is-ai">
          <p>
            This is an <strong>AI-suggested draft</strong>. Review and edit it before sending. Nothing has been sent to the customer.
          </p>
          <button type="button" className="btn btn-link" onClick={discardDraft}>
            Discard draft
          </button>
        </div>
      ) : null}
      {draftError ? (
        <p className="inbox-alert" role="alert">
          {draftError}
        </p>
      ) : null}
      <textarea
        className="input inbox-textarea"
        rows={3}
        aria-label={note ? 'Write an internal note (not sent to customer)' : copy.textareaName}
        placeholder={note ? 'Write an internal note…' : copy.placeholder}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />
      {tooLong ? (
        <p className="inbox-alert" role="alert">
          This message is too long to send ({text.length.toLocaleString('en-KE')} of {MAX_MESSAGE_CHARS.toLocaleString('en-KE')} characters). Shorten it to send.
        </p>
      ) : null}
      {fileError ? (
        <p className="inbox-alert" role="alert">
          {fileError}
        </p>
      ) : null}
      {file ? (
        <p className="inbox-file">
          <span>{file.name}</span>
          <button type="button" className="btn btn-ghost btn-sm" aria-label="Remove attachment" onClick={() => setFile(undefined)}>
            <X size={14} aria-hidden="true" /> Remove
          </button>
        </p>
      ) : null}
      <div className="inbox-composer-actions">
        {!note ? (
          <>
            <input
              ref={fileInput}
              type="file"
              className="sr-only"
              aria-label="Attach media"
              accept={ATTACH_TYPES}
              onChange={(e) => {
                chooseFile(e.target.files?.[0]);
                e.target.value = '';
              }}
            />
            <button type="button" className="btn btn-secondary btn-sm" aria-label="Attach a file" onClick={() => fileInput.current?.click()}>
              <Paperclip size={14} aria-hidden="true" /> Attach
            </button>
            {draftsAvailable ? (
              <button
                type="button"
                className="btn btn-secondary btn-sm"
                aria-label="Suggest a reply with AI"
                title="Draft a reply with AI for you to review before sending"
                disabled={drafting}
                onClick={() => void suggest()}
              >
                <Sparkles size={14} aria-hidden="true" /> {drafting ? 'Drafting…' : 'Suggest reply'}
              </button>
            ) : null}
            {flows.length > 0 ? (
              <select
                className="input inbox-flow-select"
                aria-label="Send a WhatsApp Flow"
                title={flowsBlocked ? 'WhatsApp Flows are not available for this channel' : 'Send a WhatsApp Flow to this customer'}
                disabled={flowSending || flowsBlocked}
                value=""
                onChange={(e) => void chooseFlow(e.target.value)}
              >
                <option value="" disabled>
                  {flowSending ? 'Sending Flow…' : 'Send a Flow…'}
                </option>
                {flows.map((f) => (
                  <option key={f.id} value={f.id}>
                    {f.name}
                  </option>
                ))}
              </select>
            ) : null}
          </>
        ) : null}
        <span className="inbox-spacer" />
        <span title={tooltip}>
          <button type="button" className="btn btn-primary" disabled={disabled} onClick={() => void submit()}>
            {note ? 'Save note' : 'Send reply'}
          </button>
        </span>
      </div>
    </div>
  );
}
