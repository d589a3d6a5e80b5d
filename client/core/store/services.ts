import type { AppState } from './types';

export type Notification = {
  id: string;
  kind: string;
  title: string;
  body: string;
  route: string;
  read: boolean;
};

export type SearchRecord = {
  id: string;
  type: string;
  label: string;
  supportingText?: string;
  route: string;
  keywords: string[];
};

/** Global search: the index is built afresh from the store's lists for each search. */
export type SearchEngine = {
  buildIndex(state: AppState): SearchRecord[];
  search(query: string, records: SearchRecord[]): Promise<SearchRecord[]>;
};

export type NotificationSource = {
  list(): Promise<Notification[]>;
};

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Nothing produces notifications yet, so the source answers an empty list. */
export const emptyNotificationSource: NotificationSource = {
  list: async () => {
    await pause(80);
    return [];
  },
};

/** Stands in until the frame provides the real index and matcher. */
export const emptySearchEngine: SearchEngine = {
  buildIndex: () => [],
  search: async () => [],
};

export type StoreServices = {
  search: SearchEngine;
  notifications: NotificationSource;
};
