import { Command } from 'cmdk';
import { Search } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import type { SearchResult } from '../model';

export const SEARCH_GROUPS: readonly (readonly [string, string])[] = [
  ['workspace', 'Workspaces'],
  ['user', 'Users'],
  ['customer', 'Customers'],
  ['order', 'Orders'],
  ['invoice', 'Invoices'],
  ['job', 'Jobs'],
  ['webhook_event', 'Webhook events'],
  ['message', 'Messages'],
  ['error', 'Errors'],
];

export const SEARCH_DELAY_MS = 250;

type ConsoleSearchProps = { search: (q: string) => Promise<SearchResult[]> };

/** "Search everything": the server's console search, 250 ms after the last keystroke. */
export function ConsoleSearch({ search }: ConsoleSearchProps) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [results, setResults] = useState<SearchResult[]>([]);
  const [loading, setLoading] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef(0);
  const navigate = useNavigate();
  const trimmed = text.trim();

  useEffect(() => () => clearTimeout(timer.current), []);

  const type = (next: string) => {
    setText(next);
    clearTimeout(timer.current);
    const q = next.trim();
    const ticket = ++latest.current;
    if (q.length < 2) {
      setResults([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    timer.current = setTimeout(() => {
      search(q).then(
        (found) => {
          if (ticket !== latest.current) return;
          setResults(found);
          setLoading(false);
        },
        () => {
          if (ticket !== latest.current) return;
          setResults([]);
          setLoading(false);
        },
      );
    }, SEARCH_DELAY_MS);
  };

  const close = (next: boolean) => {
    setOpen(next);
    if (!next) {
      clearTimeout(timer.current);
      latest.current += 1;
      setText('');
      setResults([]);
      setLoading(false);
    }
  };

  return (
    <>
      <button type="button" className="btn btn-secondary btn-sm platform-search-button" onClick={() => setOpen(true)}>
        <Search size={14} aria-hidden="true" />
        Search everything
      </button>
      <Command.Dialog open={open} onOpenChange={close} label="Search everything" shouldFilter={false} className="platform-search" overlayClassName="confirm-veil">
        <Command.Input value={text} onValueChange={type} placeholder="Search workspaces, users, orders, invoices, jobs, phone, wamid..." aria-label="Search everything" />
        <Command.List>
          {trimmed.length === 1 ? <p className="platform-search-note">Keep typing (minimum 2 characters)...</p> : null}
          {trimmed.length >= 2 && !loading && results.length === 0 ? <p className="platform-search-note">No matches for "{trimmed}"</p> : null}
          {SEARCH_GROUPS.map(([category, heading]) => {
            const group = results.filter((r) => r.category === category);
            if (group.length === 0) return null;
            return (
              <Command.Group key={category} heading={heading}>
                {group.map((r) => (
                  <Command.Item
                    key={`${category}-${r.id}`}
                    value={`${category}-${r.id}`}
                    onSelect={() => {
                      close(false);
                      navigate(`/platform-admin/${r.linkSection}`);
                    }}
                  >
                    <span>{r.title}</span>
                    <span className="platform-search-aside">{r.workspaceName ?? r.subtitle}</span>
                  </Command.Item>
                ))}
              </Command.Group>
            );
          })}
        </Command.List>
      </Command.Dialog>
    </>
  );
}
