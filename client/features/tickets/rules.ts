/** What the inline creation form holds while it is being filled. */
export type NewTicketValues = {
  title: string;
  description: string;
  customerId: string;
  priority: string;
  category: string;
  /** Comma-separated. */
  tags: string;
};

/** The form's banner text for values that cannot be sent, or nothing. */
export function validateNewTicket(values: NewTicketValues): string | undefined {
  if (values.title.trim() === '') return 'Title is required.';
  if (values.customerId === '') return 'A customer must be selected.';
  return undefined;
}

/** Tags typed as "a, b ,,a" become ["a", "b"]. */
export function parseTags(text: string): string[] {
  const tags: string[] = [];
  for (const part of text.split(',')) {
    const tag = part.trim();
    if (tag !== '' && !tags.includes(tag)) tags.push(tag);
  }
  return tags;
}
