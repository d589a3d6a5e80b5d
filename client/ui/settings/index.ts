export { AuditNote, LinkCard, SettingsCard, StatusRow, StatusTile, StatusTiles, UnavailableNote, type SettingsTone } from './SettingsBlocks';
