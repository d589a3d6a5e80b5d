import * as Dialog from '@radix-ui/react-dialog';
import { Command } from 'cmdk';
import { Search, X } from 'lucide-react';
import { useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { useAppStore } from '../../core/store/appStore';
import type { SearchRecord } from '../../core/store/services';
import { authenticatedNavigation } from '../config/navigation';
import { visibleNavItems } from '../shell/navigationRules';
import { useFramePermissions } from '../shell/useFramePermissions';
import { paletteNavigation, rankNavigation, rankRecords } from './paletteRules';
import './palette.css';

// Lower case, as the command list compares values.
const recordValue = (r: SearchRecord) => `record:${r.type}:${r.id}`.toLowerCase();

const PLACEHOLDER = 'Search customers, conversations, orders, products...';

function useNavigationEntries() {
  const session = useAppStore((s) => s.session);
  const { can } = useFramePermissions();
  return useMemo(() => (session ? paletteNavigation(visibleNavItems(authenticatedNavigation, session, can)) : []), [session, can]);
}

/** Global search over the loaded records and the screens (Ctrl+K or the top bar's button). */
export function CommandPalette() {
  const navigate = useNavigate();
  const open = useAppStore((s) => s.isSearchOpen);
  const query = useAppStore((s) => s.searchQuery);
  const results = useAppStore((s) => s.searchResults);
  const searching = useAppStore((s) => s.isSearching);
  const { openSearch, closeSearch, setSearchQuery } = useAppStore.getState();
  const screens = useNavigationEntries();
  const records = useMemo(() => rankRecords(results, query), [results, query]);
  const navEntries = useMemo(() => rankNavigation(screens, query), [screens, query]);

  // The highlight stays on a visible entry: when the results change under it, the first one.
  const [highlighted, setHighlighted] = useState('');
  const values = [...records.map(recordValue), ...navEntries.map((e) => e.id)];
  const highlight = values.includes(highlighted) ? highlighted : (values[0] ?? '');

  const choose = (route: string) => {
    closeSearch();
    navigate(route);
  };
  const noMatch = query.trim() !== '' && !searching && records.length === 0 && navEntries.length === 0;

  return (
    <Dialog.Root open={open} onOpenChange={(next) => (next ? void openSearch() : closeSearch())}>
      <Dialog.Portal>
        <Dialog.Overlay className="palette-overlay" />
        <Dialog.Content className="palette" aria-describedby={undefined}>
          <Dialog.Title className="sr-only">Global search</Dialog.Title>
          <Command shouldFilter={false} loop label="Global search" value={highlight} onValueChange={setHighlighted}>
            <div className="palette-input-row">
              <Search size={16} aria-hidden="true" />
              <Command.Input className="palette-input" placeholder={PLACEHOLDER} value={query} onValueChange={(text) => void setSearchQuery(text)} />
              <Dialog.Close className="icon-btn palette-close" aria-label="Close">
                <X size={16} aria-hidden="true" />
              </Dialog.Close>
            </div>
            <Command.List className="palette-list" aria-busy={searching}>
              {noMatch ? <p className="palette-empty">No records match &quot;{query}&quot;</p> : null}
              {records.length > 0 ? (
                <Command.Group heading="Records">
                  {records.map((r) => (
                    <Command.Item key={`${r.type}:${r.id}`} value={recordValue(r)} className="palette-item" onSelect={() => choose(r.route)}>
                      <span className="palette-chip">{r.type}</span>
                      <span className="palette-label">{r.label}</span>
                      {r.supportingText ? <span className="palette-support">{r.supportingText}</span> : null}
                    </Command.Item>
                  ))}
                </Command.Group>
              ) : null}
              {records.length > 0 && navEntries.length > 0 ? <Command.Separator className="palette-separator" /> : null}
              {navEntries.length > 0 ? (
                <Command.Group heading="Navigate">
                  {navEntries.map(({ id, label, route, icon: Icon }) => (
                    <Command.Item key={id} value={id} className="palette-item" onSelect={() => choose(route)}>
                      <Icon size={16} aria-hidden="true" />
                      <span className="palette-label">{label}</span>
                    </Command.Item>
                  ))}
                </Command.Group>
              ) : null}
            </Command.List>
          </Command>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
