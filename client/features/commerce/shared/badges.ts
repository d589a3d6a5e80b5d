/** Status words as badges show them: underscores as spaces. */
export function spacedLabel(status: string): string {
  return status.replaceAll('_', ' ');
}

export function capitalised(word: string): string {
  return word.charAt(0).toUpperCase() + word.slice(1);
}
