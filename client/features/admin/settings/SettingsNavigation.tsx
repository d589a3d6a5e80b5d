import { SearchField } from '../../../ui/SearchField';
import type { SearchableSetting, SettingsCategory, SettingsSearch, SettingsSection } from './catalogue';

type Props = {
  categories: readonly SettingsCategory[];
  category: string;
  onCategory(id: string): void;
  permitted: readonly SettingsSection[];
  current: string;
  query: string;
  onQuery(text: string): void;
  matches: SettingsSearch;
  onSection(id: string): void;
  onSetting(setting: SearchableSetting): void;
};

function statusLine(m: SettingsSearch): string {
  if (m.sections.length === 0 && m.settings.length === 0) return 'No matching setting sections';
  return `${m.sections.length} section matches, ${m.settings.length} setting matches`;
}

export function SettingsNavigation(p: Props) {
  const searching = p.query.trim() !== '';
  const chosen = p.categories.find((c) => c.id === p.category);
  const listed = searching ? p.matches.sections : p.permitted.filter((s) => chosen?.sections.includes(s.id));
  return (
    <aside className="settings-nav" aria-label="Settings navigation">
      <div className="settings-categories" role="group" aria-label="Settings categories">
        {p.categories.map((c) => (
          <button key={c.id} type="button" className={`settings-category${c.id === p.category ? ' is-active' : ''}`} aria-pressed={c.id === p.category} title={c.detail} onClick={() => p.onCategory(c.id)}>
            {c.label}
          </button>
        ))}
      </div>
      <SearchField aria-label="Search settings" placeholder="Search settings" value={p.query} onChange={p.onQuery} debounce={0} />
      {searching ? (
        <>
          <p className="settings-search-status" role="status">
            {statusLine(p.matches)}
          </p>
          {p.matches.settings.length > 0 ? (
            <ul className="settings-matches" aria-label="Matching settings">
              {p.matches.settings.slice(0, 8).map((s) => (
                <li key={s.id}>
                  <button type="button" className="settings-match" onClick={() => p.onSetting(s)}>
                    <span className="settings-match-label">{s.label}</span>
                    <span className="settings-match-detail">
                      {p.permitted.find((x) => x.id === s.section)?.label} - {s.detail}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
        </>
      ) : null}
      <nav aria-label="Settings sections">
        <h3 className="settings-nav-heading">{searching ? 'Matches' : (chosen?.label ?? '')}</h3>
        <ul className="settings-sections">
          {listed.map((s) => (
            <li key={s.id}>
              <button type="button" className={`settings-section-link${s.id === p.current ? ' is-current' : ''}`} aria-current={s.id === p.current ? 'page' : undefined} onClick={() => p.onSection(s.id)}>
                {s.label}
              </button>
            </li>
          ))}
        </ul>
      </nav>
    </aside>
  );
}
